/*
 * Declares the launcher's frameless main window. The window deletes ui in its destructor.
 */
#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QString>

class QMouseEvent;
class QTimer;
class Ui_MainWindow;

// The launcher's only window: frameless, moved by dragging its top strip.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    static QString GetFileMd5(QString path);
    void ApplyStyleSheets();

private slots:
    void on_QBtn_Close_clicked();
    void on_QBtn_ok_clicked();
    void RefreshUI();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    Ui_MainWindow *ui;
    // m_dragging and m_dragOffset carry one drag from press through moves to release.
    bool m_dragging;
    QPoint m_dragOffset;
    QTimer *m_waitTimer;
    QString m_modelName;
    QString m_exePath;
};
