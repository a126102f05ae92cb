#include "parser_checks.h"

#include <QTest>
