#pragma once

#include <QObject>

class ValidationChecks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
};
