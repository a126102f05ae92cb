#pragma once

#include <QObject>

class LifetimeChecks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
};
