// What the OK button sets off: deployment of the chosen model's program into
// the user's Documents folder and its delayed, detached start.

#include "MainWindow.h"
#include "ui_MainWindow.h"

#include "DeployedFile.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace {
constexpr int kLaunchDelayMs = 300;
constexpr int kWaitingLabelMs = 3000;
} // namespace

void MainWindow::on_QBtn_ok_clicked()
{
    ui->label_waiting->show();
    m_modelName = ui->comboBox_model->currentText();

    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                           + QStringLiteral("/Tolma_APP/");
    // Asked without the trailing slash: on POSIX systems "<path>/" does not
    // exist when <path> is a file, and whatever stands there must be left
    // alone, as on Windows.
    QDir dir;
    if (!dir.exists(QDir::cleanPath(folder))) {
        const bool created = dir.mkpath(folder);
        qDebug() << "新建目录是否成功" << created;
    }

    m_exePath = folder + m_modelName + QStringLiteral(".exe");
    const QString embeddedPath = QStringLiteral(":/exe/") + m_modelName + QStringLiteral(".exe");

    bool replace = false;
    switch (DeployedFile::entryAt(m_exePath)) {
    case DeployedFile::Entry::Missing:
        DeployedFile::copyFromBundle(embeddedPath, m_exePath);
        break;
    case DeployedFile::Entry::Foreign:
        replace = true;
        break;
    case DeployedFile::Entry::Present: {
        const QString embeddedMd5 = GetFileMd5(embeddedPath);
        const QString deployedMd5 = GetFileMd5(m_exePath);
        replace = embeddedMd5 != deployedMd5 || !DeployedFile::keepStartable(m_exePath);
        break;
    }
    }
    if (replace) {
        DeployedFile::makeRemovable(m_exePath);
        // Where a running program cannot be removed (Windows), it stays and
        // is started again.
        if (QFile::remove(m_exePath))
            DeployedFile::copyFromBundle(embeddedPath, m_exePath);
    }

    // Reads the model and path when it runs: a later OK within the delay
    // decides what is started.
    const auto launchModelApp = [this] {
        m_waitTimer->start(kWaitingLabelMs);
        if (!QProcess::startDetached(m_exePath, QStringList{m_exePath})) {
            const QString text = m_modelName + QStringLiteral(" ") + tr("运行失败");
            const QString title = tr("错误");
            QMessageBox::about(this, title, text);
        }
        ui->label_waiting->hide();
    };
    QTimer::singleShot(kLaunchDelayMs, Qt::PreciseTimer, this, launchModelApp);
}

QString MainWindow::GetFileMd5(QString path)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    hash.addData(&file);
    const QByteArray hex = hash.result().toHex();
    file.close();
    return QString::fromLatin1(hex);
}
