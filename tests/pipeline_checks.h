#pragma once

#include <QObject>

class PipelineChecks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decodesSampleFile_data();
    void decodesSampleFile();
    void resolvesJ1939ByPgn_data();
    void resolvesJ1939ByPgn();
    void followsEachFramesSelector_data();
    void followsEachFramesSelector();
    void reportsBranchStatusesFromFile();
    void decodesNothingFromEmptyFiles_data();
    void decodesNothingFromEmptyFiles();
    void resultsOutliveTheirDatabase();

    // Value descriptions of parsed VAL_ statements, found through decoded values.
    void decodedValuesFindTheirDescriptions();

    // The tree of a model lists what the decode database of that model holds.
    void treeMatchesDecodeDatabase();
};
