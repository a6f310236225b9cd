// The generator's settings file: a table's mode, counts and column rules kept between
// sessions as an XML document "<table>.prm" in the data folder's DATAGEN folder.
#pragma once

#include "output/datagen/datagenrule.h"

// The settings file of a table (the schema is not part of the name; characters that
// would leave the folder are replaced).
QString GeneratorSettingsFile(const QString &Table);

// Writes the document; false when it could not be written (the caller says nothing).
bool SaveGeneratorSettings(const QString &FileName, const TGenSettings &Settings, const TColParamList &Cols);

enum class TSettingsRead {
    Read,           // read through
    NotSupported,   // not a settings document of a version this program reads
    Damaged,        // unreadable, not well-formed, or a value that cannot be read
};
// Reads the document into Settings and the entries of Cols whose column it names.
// ModeRead tells whether "MODE" held one of the three modes. For a damaged file Problem
// says what is wrong and where; Settings and Cols may then hold part of the file.
TSettingsRead ReadGeneratorSettings(const QString &FileName, TGenSettings &Settings, bool &ModeRead,
                                    TColParamList &Cols, QString *Problem = nullptr);
