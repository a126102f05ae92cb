#include "decoder_checks.h"

#include <QTest>
