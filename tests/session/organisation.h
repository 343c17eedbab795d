/* A real Corvel organisation for the session tests, built with the client
 * library's organisation builder in the test's folder. */
#ifndef TESTS_SESSION_ORGANISATION_H
#define TESTS_SESSION_ORGANISATION_H

#include <corvel.h>
#include <gtest/gtest.h>

#include <string>

#include <test_environment.h>

namespace session_tests {

const char adminPassword[] = "Admin-pw1";
/* As the prompt shows the administrator's name. */
const char adminName[] = "Admin User/Acme";
const char localServer[] = "Srv1/Acme";

/* Builds organisation "Acme" (server "Srv1", administrator "Admin User")
 * under the environment's folder and points CORVEL_INI at its corvel.ini.
 * Returns the data folder. */
inline std::string BuildOrganisation(const harness::TestEnvironment &environment)
{
    const std::string folder = environment.root + "org";
    CVORGOPTIONS options = {};
    options.folder = folder.c_str();
    options.organisation = "Acme";
    options.serverName = "Srv1";
    options.adminName = "Admin User";
    options.adminShortName = "admin";
    options.certifierPassword = "Cert-pw1";
    options.serverPassword = "Server-pw1";
    options.adminPassword = adminPassword;
    options.iterations = 1000; /* the tests need no strong key derivation */
    options.minimumIterations = 1000;
    EXPECT_EQ(0, CreateOrganisation(&options));
    harness::SetEnvironment("CORVEL_INI", (folder + "\\corvel.ini").c_str());
    /* The library keeps an unlocked identity for the life of the process. */
    ForgetActiveIdentity();
    return folder + "\\data";
}

} // namespace session_tests

#endif
