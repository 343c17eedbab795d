// A fresh client for each test: a temporary folder with corvel.ini and its
// data directory, named by CORVEL_INI.
#ifndef CORVEL_CORE_TEST_CLIENT_FOLDER_H
#define CORVEL_CORE_TEST_CLIENT_FOLDER_H

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "corvel/core.h"

class ClientFolder : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

public:
    // A path below the folder (ASCII test paths, so A and UTF-8 agree).
    std::string Path(const std::string &relative) const;
    void WriteText(const std::string &relative, const std::string &content) const;
    std::string ReadText(const std::string &relative) const;
    // InitializeClient, balanced by TearDown when it succeeds.
    CVSTATUS Initialize();

    std::string root;
    int initialized = 0;
};

#endif
