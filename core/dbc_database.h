/*
 * Gathers frames and database-level attribute data as input for DbcDecodeBuilder::Build, which
 * reads only the frames.
 */
#pragma once

#include "attributes.h"
#include "frame_info.h"

#include <map>
#include <string>
#include <vector>

struct DbcDatabase
{
    std::vector<FrameInfo> frames;
    std::map<std::string, AttributeDefinition> attributeDefinitions;
    std::vector<AttributeAssignment> attributeAssignments;
    AttributeMap attributes;
};
