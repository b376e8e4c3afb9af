/*
 * Logs an error on construction and fills neither item table.
 */
#include "vendax/app/qfontlist.h"

#include "vendax/core/log.h"

QFontList::QFontList() { qerr("QFontList ctor nyi on Win32/MacCarbon"); }
