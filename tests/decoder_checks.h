/*
 * Declares the test slots that Qt Test runs one after another in the order written here. A slot
 * with a _data partner runs once for each row the partner adds; the others run once and set up
 * their own input.
 */
#pragma once

#include <QObject>

class DecoderChecks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void extractsHandComputedValues_data();
    void extractsHandComputedValues();
    void matchesBitByBitReference();
    void followsPayloadLength_data();
    void followsPayloadLength();
    void convertsPhysicalValues_data();
    void convertsPhysicalValues();
    void activatesBranchesBySelector_data();
    void activatesBranchesBySelector();
    void judgesBranchesByRawSelector();
    void readsSixtyFourBitSelectors();
    void checksSelections_data();
    void checksSelections();
    void decodesSelectionsInListOrder();
    void resolvesByPgn_data();
    void resolvesByPgn();
    void reportsAmbiguousPgn_data();
    void reportsAmbiguousPgn();
    void reportsUnknownFrames();
    void aliasesStorageInResults();
    void keepsDefaults();
};
