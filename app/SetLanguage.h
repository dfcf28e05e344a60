#pragma once

#include <QObject>

class QTranslator;

// The one language object of the process. It owns the English translator
// and keeps it installed exactly while its own language is English (1).
class SetLanguage : public QObject
{
    Q_OBJECT

public:
    static SetLanguage *instance();

    void setLanguage(int code);

signals:
    void LanguageChaned();

private:
    SetLanguage();

    QTranslator *m_translator;
    int m_language;

    static SetLanguage *s_instance;
};
