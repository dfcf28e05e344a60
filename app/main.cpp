/*
 * Picks the interface language from the system locale before any window exists, then runs the main
 * window's event loop.
 */
#include "LanguageCode.h"
#include "MainWindow.h"
#include "SetLanguage.h"

#include <QApplication>
#include <QLocale>

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QApplication application(argc, argv);

    SetLanguage *language = SetLanguage::instance();
    g_languageCode = languageCodeForLocale(QLocale());
    // Chinese, the source language, needs no translator.
    if (g_languageCode == 1)
        language->setLanguage(1);

    MainWindow window;
    window.show();
    return application.exec();
}
