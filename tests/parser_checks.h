#pragma once

#include <QObject>

class ParserChecks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // BEGIN reader, frame and signal statements (parser_checks.cpp)
    // END reader, frame and signal statements

    // BEGIN comment and value-description statements (parser_comment_checks.cpp)
    // END comment and value-description statements
};
