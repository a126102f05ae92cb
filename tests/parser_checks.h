/*
 * Declares one Qt Test object whose private slots are checks of a DBC file parser. Qt Test finds
 * the slots through the meta-object and runs them in the order of declaration. A slot with a
 * partner of the same name plus _data is run once per row that the partner adds. The bodies are
 * spread over several source files, and the slots are grouped here by the kind of statement they
 * feed to the parser. The object has no fields, so no state passes from one check to the next
 * through it.
 */
#pragma once

#include <QObject>

// The checks use a FrameInfo member called signals, a word that Qt's keyword macros would rewrite.
// The sources therefore need those macros off, and Q_SLOTS is the spelling that still works then.
// A new check must be declared among these private slots, or Qt Test will not find it.
class ParserChecks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Reader, frame and signal statements (parser_checks.cpp)
    void emptyAndBlankFiles_data();
    // Only the _data suffix ties this slot to its rows. Rename both together: a check that loses
    // its partner runs once without rows, and its QFETCH then finds no data.
    void emptyAndBlankFiles();
    void crlfFileWithRelativePathAndSpaces();
    void crlfLeavesNoCarriageReturn();
    void byteOrderMark_data();
    void byteOrderMark();
    void parserServesManyFiles();
    void readFailureKeepsEarlierLines_data();
    void readFailureKeepsEarlierLines();
    void firstErrorEndsParse();
    void deferredErrorFollowsWarnings();
    void warningsOnlyFileIsAccepted();
    void headerStatementsStayQuiet_data();
    void headerStatementsStayQuiet();
    void namespaceBlockEnds_data();
    void namespaceBlockEnds();
    void loneFrameAndSignalKeywordsAreDispatched_data();
    void loneFrameAndSignalKeywordsAreDispatched();
    void statementErrorNamesItsFirstLine();
    void commentContinuationLines_data();
    void commentContinuationLines();
    void unterminatedCommentTakesRemainingLines();
    void failingFiles_data();
    void failingFiles();
    void acceptedFrames_data();
    void acceptedFrames();
    void rejectedFrames_data();
    void rejectedFrames();
    void duplicateFrames_data();
    void duplicateFrames();
    void framesAreKeyedByIdentifierAndFlag();
    void j1939Pgns_data();
    void j1939Pgns();
    void referenceSignal();
    void signalSpacingAndFields();
    void edgeLayouts_data();
    void edgeLayouts();
    void multiplexingMarkers_data();
    void multiplexingMarkers();
    void rejectedSignals_data();
    void rejectedSignals();
    void physicalValueForms_data();
    void physicalValueForms();
    void physicalValuesIgnoreLocale();
    void signalGrammarMatchesExpression();
    void signalBeforeFrame();
    void duplicateSignalNames_data();
    void duplicateSignalNames();
    void rejectedStatementsLeaveContextUnchanged();
    void multiplexingViolations_data();
    void multiplexingViolations();
    void acceptedMultiplexing_data();
    void acceptedMultiplexing();
    void validateMultiplexingWithoutSignalLines();
    void megabyteLines_data();
    void megabyteLines();
    void randomInput();

    // Comment and value-description statements (parser_comment_checks.cpp)
    void commentsAcrossLinesWithCrlf();
    void commentIdentifierForms_data();
    void commentIdentifierForms();
    void commentsLastOneWins();
    void commentLineCountingGoesOn();
    void malformedComments_data();
    void malformedComments();
    void ignoredCommentFormsChangeNothing_data();
    void ignoredCommentFormsChangeNothing();
    void ignoredCommentFormsSpanLines();
    void unterminatedIgnoredComment_data();
    void unterminatedIgnoredComment();
    void valueDescriptionsMerge();
    void valueDescriptionEscapesAndKeys();
    void valueStatementSpacing_data();
    void valueStatementSpacing();
    void malformedValueDescriptions_data();
    void malformedValueDescriptions();
    void invalidValueKeys_data();
    void invalidValueKeys();
    void valueDescriptionFailuresInFiles_data();
    void valueDescriptionFailuresInFiles();
    void valueDescriptionsKeepFramesApart();
    void ambiguousValueReferences_data();
    void ambiguousValueReferences();
    void valueResolutionStopsAtFirstFailure();
    // Calls the statement handlers directly, because the pending records it inspects live in the
    // parse context and not in a parse result.
    void failedStatementsLeaveContextUnchanged();
    void warningsKeepCommentsAndDescriptions_data();
    void warningsKeepCommentsAndDescriptions();
    void longValueStatement();
    void longMultiLineComment();
    void megabyteComment();
    void unterminatedCommentInLargeFile();
    void largeGeneratedFile();
    void linesAcrossReadBlocks();
    void lookupsInLargeModels();

    // Attribute statements (parser_attribute_checks.cpp)
    void malformedAttributeStatements_data();
    void malformedAttributeStatements();
    void attributeErrorFollowsWarnings();
    void attributeKeywordsMatchExactly();
    void attributeStatementOrderDoesNotMatter();
    void attributeDefaultsReachEveryTarget();
    void attributeLimits();
    void frameFormatWarnings();
    void attributeNumbersIgnoreLocale();
    void rejectedAttributeNumbers_data();
    void rejectedAttributeNumbers();
    void longEnumDefinition();
    void megabyteAttributeString();
    void manyAssignmentsResolveLinearly();
};
