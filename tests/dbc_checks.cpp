#include "coverage_checks.h"
#include "decoder_checks.h"
#include "lifetime_checks.h"
#include "parser_checks.h"
#include "pipeline_checks.h"
#include "validation_checks.h"

#include <QCoreApplication>
#include <QTest>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    ParserChecks parser;
    DecoderChecks decoder;
    CoverageChecks coverage;
    LifetimeChecks lifetime;
    ValidationChecks validation;
    PipelineChecks pipeline;

    int status = 0;
    for (QObject* group : {static_cast<QObject*>(&parser), static_cast<QObject*>(&decoder),
                           static_cast<QObject*>(&coverage), static_cast<QObject*>(&lifetime),
                           static_cast<QObject*>(&validation), static_cast<QObject*>(&pipeline)})
    {
        // Qt Test reports an exception that leaves a test function as a failure and then
        // throws it on; the later groups still run.
        try
        {
            status |= QTest::qExec(group, argc, argv);
        }
        catch (...)
        {
            status |= 1;
        }
    }
    return status;
}
