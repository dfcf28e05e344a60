/*
 * Builds the launcher's frameless window and keeps its look in step with the language.
 * ApplyStyleSheets chooses background and OK-button images from g_languageCode. It runs at
 * construction and again through RefreshUI each time SetLanguage signals a change. A left press in
 * the top strip starts a drag that mouse moves follow until release. The close button ends the
 * event loop.
 */
#include "MainWindow.h"
#include "ui_MainWindow.h"

#include "ComBoxBtn.h"
#include "LanguageCode.h"
#include "SetLanguage.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTimer>

namespace {

// Each language pair differs only in its image paths. ApplyStyleSheets takes one sheet from each
// pair.
const char kChineseBackgroundSheet[] =
    "#MainWindow{background:url(:/Images/CH_Main) no-repeat;}";
const char kEnglishBackgroundSheet[] =
    "#MainWindow{background:url(:/Images/EN_Main) no-repeat;}";
const char kChineseOkSheet[] =
    "#QBtn_ok{background:url(:/Images/ok_normal.bmp) no-repeat;border:none;}"
    "                                  "
    "#QBtn_ok:hover{background:url(:/Images/ok_foucs.bmp) no-repeat;}";
const char kEnglishOkSheet[] =
    "#QBtn_ok{background:url(:/Images/EN_ok_Normal.bmp) no-repeat;border:none;}"
    "                                  "
    "#QBtn_ok:hover{background:url(:/Images/EN_ok_Focus.bmp) no-repeat;}";
// This sheet is appended to the window's own sheet, so it reaches every child: the font, each
// combo box's popup list with 40px rows, and the waiting label.
const char kCommonSheet[] =
    "*{font-family: 'Microsoft YaHei','Arial';}"
    "                                    "
    "QComboBox QAbstractItemView {"
    "                        "
    "background-color: #16295e; /* 设置整个菜单区域的背景色*/"
    "                        "
    "border: 1px solid #040e27;/*整个菜单区域的边框粗细、样式、颜色*/"
    "                        "
    "outline: none;"
    "                        "
    "}"
    "                        "
    "QComboBox QAbstractItemView::item {"
    "                        "
    "height: 40px;"
    "                        "
    "color: #fefefe;"
    "                        "
    "}"
    "                        "
    "QComboBox QAbstractItemView::item:selected {"
    "                        "
    "background: #1a5fc7;"
    "                        "
    "color: #fff;"
    "                        "
    "}"
    "                        "
    "QLabel#label_waiting{color:#f00;font-size:12px;}";
const char kCloseSheet[] =
    "#QBtn_Close{background:url(:/Images/close_normal.bmp) no-repeat;border:none;}"
    "                                    "
    "#QBtn_Close:hover{background:url(:/Images/close_focus.bmp) no-repeat;}";

// Rows 0 to 34 of the window are its title strip, the handle for dragging.
constexpr int kDragStripLastRow = 34;

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui_MainWindow)
    , m_dragOffset(0, 0)
    , m_waitTimer(nullptr)
{
    ui->setupUi(this);
    m_dragging = false;

    // Without the system frame there is no title bar to drag, so the mouse handlers below move the
    // window.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    setWindowTitle(QStringLiteral("Tolma"));
    ApplyStyleSheets();
    ui->label_waiting->hide();

    ui->comboBox_model->setPixmaps(QStringLiteral(":/Images/combtn_normal"),
                                   QStringLiteral(":/Images/combtn__focus"));
    ui->comboBox_model->setCurrentIndex(0);

    // Sheets are rebuilt on every language change, so images follow the new g_languageCode.
    connect(SetLanguage::instance(), &SetLanguage::LanguageChaned, this, &MainWindow::RefreshUI);

    // Left at its defaults (repeating, no interval): each launch starts it
    // with its interval, and its first timeout stops it again.
    m_waitTimer = new QTimer(this);
    const auto waitTimerTimeout = [this] {
        m_waitTimer->stop();
        ui->label_waiting->hide();
    };
    connect(m_waitTimer, &QTimer::timeout, this, waitTimerTimeout);

    ui->label->setStyleSheet(QStringLiteral("font-size:14px;color:#dadada;"));
}

MainWindow::~MainWindow()
{
    delete ui;
}

void MainWindow::ApplyStyleSheets()
{
    // Any value other than 2 selects the English background and OK images.
    const bool chinese = g_languageCode == 2;
    const char *background = chinese ? kChineseBackgroundSheet : kEnglishBackgroundSheet;
    const char *okSheet = chinese ? kChineseOkSheet : kEnglishOkSheet;

    ui->QBtn_ok->setStyleSheet(QString::fromUtf8(okSheet));
    // Setting a sheet replaces the previous one, so repeated calls do not pile up rules.
    setStyleSheet(QString::fromUtf8(background) + QString::fromUtf8(kCommonSheet));
    ui->QBtn_Close->setStyleSheet(QString::fromUtf8(kCloseSheet));
}

void MainWindow::RefreshUI()
{
    ApplyStyleSheets();
}

void MainWindow::on_QBtn_Close_clicked()
{
    QCoreApplication::exit(0);
}

void MainWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Positions are relative to the window: a press at y 34 starts a drag, and one at y 35 is
    // ignored.
    if (event->y() > kDragStripLastRow)
        return;
    m_dragging = true;
    // Example: window at (400,280), press at global (500,300), offset (100,20). A later move to
    // (520,310) puts the window at (420,290).
    m_dragOffset = event->globalPos() - pos();
    event->accept();
}

void MainWindow::mouseMoveEvent(QMouseEvent *event)
{
    // A move with no button held, such as after a release the window never saw, does not drag.
    if (!m_dragging || event->buttons() == Qt::NoButton)
        return;
    move(event->globalPos() - m_dragOffset);
    event->accept();
}

void MainWindow::mouseReleaseEvent(QMouseEvent *)
{
    // Releasing any button ends the drag, not only the left one.
    m_dragging = false;
}
