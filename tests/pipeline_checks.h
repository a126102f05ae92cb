#pragma once

#include <QObject>

class PipelineChecks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
};
