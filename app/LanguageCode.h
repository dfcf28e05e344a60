#pragma once

class QLocale;

// Process-wide language of the user interface: 0 not chosen yet, 1 English,
// 2 Chinese. Written once by main() before the window exists.
extern int g_languageCode;

// Chinese of any country or script speaks Chinese (2); every other
// language, the C locale included, speaks English (1).
int languageCodeForLocale(const QLocale &locale);
