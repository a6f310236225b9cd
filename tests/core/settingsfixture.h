// A fixture with a private settings file, shared data folder and home for every test:
// the core globals are set up afresh on top of them and released afterwards.
#pragma once

#include "core/ktglobals.h"
#include "core/ktreg.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

class SettingsTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;

    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        qputenv("TESSALY_CONFIG_HOME", tmp.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", tmp.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", tmp.filePath(QStringLiteral("xdgconfig")).toUtf8());
        qputenv("HOME", tmp.filePath(QStringLiteral("home")).toUtf8());
        qunsetenv("ORACLE_HOME");
        FinalizeCoreGlobals();
        SettingsHive::resetUser();
        InitializeCoreGlobals();
    }
    void TearDown() override
    {
        FinalizeCoreGlobals();
        SettingsHive::resetUser();
    }

    QString settingsFile() const { return SettingsHive::userFilePath(); }
    // The path of a key below the program's root ("" for the root itself).
    static QString key(const QString &sub)
    {
        return sub.isEmpty() ? RegRoot : RegRoot + QLatin1Char('\\') + sub;
    }
};
