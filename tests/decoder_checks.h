#pragma once

#include <QObject>

class DecoderChecks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
};
