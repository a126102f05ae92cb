/*
 * Declares the checks as private slots, which is how Qt Test finds them; it runs them in the order
 * written here. A new slot needs a definition, or the program does not link.
 */
#pragma once

#include <QObject>

class CoverageChecks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recordDefaults();
    void valueKeysNormaliseAndOrder();
    void valueKeyWrittenAsMinusZero();
    void copiesAreIndependent();
    void frameKeysAndHashers();
    void signalKeysInHashedMap();
    // Fills the table for trimText; Qt Test pairs the two by the _data suffix.
    void trimText_data();
    void trimText();
    void wholeNumberRealsMatchFromChars();
    void j1939Pgns_data();
    void j1939Pgns();
    void signalStartCoordinates();
    void signalLayoutEdges_data();
    void signalLayoutEdges();
    void signalLayoutMatchesBitWalk();
    void payloadBitMaskMatchesBitWalk();
    void typeFactory();
    void dispatcherCallsOneInstancePerKeyword();
    void dispatcherKeywordEdges();
    void dispatcherReplacesHandlers();
    void hasErrors();
    void diagnosticErrorText();

    // Attribute statements (parser_attribute_checks.cpp)
    void attributeHandlerOnlyStores();
    void frameFieldsOfHandFilledModel();
};
