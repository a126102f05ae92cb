#include "coverage_checks.h"

#include <QTest>
