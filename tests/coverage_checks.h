#pragma once

#include <QObject>

class CoverageChecks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
};
