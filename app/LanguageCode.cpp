/*
 * Keeps the interface language code and derives it from a locale.
 */
#include "LanguageCode.h"

#include <QLocale>

int g_languageCode = 0;

int languageCodeForLocale(const QLocale &locale)
{
    return locale.language() == QLocale::Chinese ? 2 : 1;
}
