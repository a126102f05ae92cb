/*
 * Declares Qt tests in which each _data slot feeds rows to its namesake.
 */
#pragma once

#include <QObject>

class ValidationChecks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rejectsBrokenDefinitions_data();
    void rejectsBrokenDefinitions();
    void acceptsEdgeDefinitions_data();
    void acceptsEdgeDefinitions();
    /* Runs once, having no _data slot. */
    void layoutRuleMatchesBitWalk();
};
