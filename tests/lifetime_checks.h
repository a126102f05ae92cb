/*
 * Declares the Qt Test slots that check how long decode databases, their elements and their
 * results stay usable, alone and across threads; Qt runs each private slot, repeating it per row
 * of its _data partner.
 */
#pragma once

#include <QObject>

class LifetimeChecks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyDatabases();
    void lookupsReturnStoredElements();
    void keysTellFramesApart();
    void definitionsOutliveDatabases();
    void replacementSwapsWholeSnapshot();
    void failedReplacementKeepsDatabase();
    void snapshotIgnoresLaterChanges();
    void pgnLookups_data();
    void pgnLookups();
    void pgnResultOutlivesDatabase();
    void builderCopiesEveryField();
    void parsedModelsBuild();
    void parsedPgnLookups_data();
    void parsedPgnLookups();
    void failedParseKeepsDatabase();
    void threadsShareOneDatabase();
    void firstUsesRunConcurrently();
};
