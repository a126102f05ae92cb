#include "lifetime_checks.h"

#include <QTest>
