#include "pipeline_checks.h"

#include <QTest>
