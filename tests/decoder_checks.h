#pragma once

#include "dbc_decoder.h"

#include <QObject>
#include <QString>
#include <QStringList>

// Texts of decoded values shared by the decoder and pipeline groups: a signal reads
// "Name Status", followed by "u<raw>" or "s<raw>" and the physical value when it has them.
QString StatusName(SignalDecodeStatus status);
QString StatusName(FrameDecodeStatus status);
QString RawText(const RawSignalValue& value);
QString Number(double value);
QString Describe(const DecodedSignalValue& value);
QStringList Describe(const DecodedFrameValue& frame);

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
