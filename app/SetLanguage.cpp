#include "SetLanguage.h"

#include <QCoreApplication>
#include <QTranslator>

SetLanguage *SetLanguage::s_instance = nullptr;

SetLanguage *SetLanguage::instance()
{
    if (s_instance)
        return s_instance;
    s_instance = new SetLanguage;
    return s_instance;
}

SetLanguage::SetLanguage()
    : QObject(nullptr)
    , m_translator(nullptr)
    , m_language(0)
{
    // Unparented and never deleted: an installed translator must outlive
    // every widget that may still ask for a translation at shutdown.
    m_translator = new QTranslator(nullptr);
}

void SetLanguage::setLanguage(int code)
{
    if (code == m_language)
        return;

    if (code == 1) {
        QCoreApplication::removeTranslator(m_translator);
        if (!m_translator->load(QStringLiteral(":/QT_English.qm")))
            return;
        QCoreApplication::installTranslator(m_translator);
    } else {
        // Chinese is the source language: it needs no translator.
        QCoreApplication::removeTranslator(m_translator);
    }

    m_language = code;
    emit LanguageChaned();
}
