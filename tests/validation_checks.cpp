#include "validation_checks.h"

#include <QTest>
