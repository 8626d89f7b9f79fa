// The application object: switches, custom scheme, context set-up and
// delegates; and the engine settings StartBrowserEngine fills.
#include "CefViewBrowserApp/QCefViewBrowserApp.h"
#include "CefViewBrowserApp/StartBrowserEngine.h"
#include "platform/engine/Cef.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Keeps the order in which the command line lists its switches, so comparing the result with a
// vector checks order and count as well as text.
std::vector<std::string> Switches(CefRefPtr<CefCommandLine> commandLine)
{
    std::vector<std::string> switches;
    for (const CefString& s : commandLine->GetSwitches())
        switches.push_back(s.ToString());
    return switches;
}

TEST(BrowserAppTest, the_eight_switches_are_appended_in_order_for_every_process_type)
{
    const std::vector<std::string> expected = {
        "--disable-spell-checking",
        "--disable-pdf-extension",
        "--enable-direct-write",
        "--allow-file-access-from-files",
        "--renderer-process-limit=1",
        "--disable-web-security",
        "--ppapi-flash-path=ppflash/32_0_0_223/pepflashplayer32_32_0_0_223.dll",
        "--force-device-scale-factor=1",
    };
    CefRefPtr<QCefViewBrowserApp> app = new QCefViewBrowserApp();
    // The empty type is how CEF names the browser process itself. Each round takes a new command
    // line, so switches from one type cannot pile up in the next.
    for (const char* type : { "", "renderer", "gpu-process", "anything" }) {
        CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
        app->OnBeforeCommandLineProcessing(type, commandLine);
        EXPECT_EQ(Switches(commandLine), expected) << type;
    }
}

class MockRegistrar : public CefSchemeRegistrar {
public:
    MOCK_METHOD(bool, AddCustomScheme,
        (const CefString& scheme_name, bool is_standard, bool is_local, bool is_display_isolated),
        (override));
    IMPLEMENT_REFCOUNTING(MockRegistrar);
};

TEST(BrowserAppTest, the_custom_scheme_is_registered_neither_standard_nor_local_nor_isolated)
{
    CefRefPtr<QCefViewBrowserApp> app = new QCefViewBrowserApp();
    // The smart pointer owns the mock. gmock checks the expected call when the last reference
    // goes, so a reference kept elsewhere would delay that check past the end of the test.
    CefRefPtr<MockRegistrar> registrar = new MockRegistrar();
    // WillOnce allows exactly one call: none, a second one, or one with other arguments fails the
    // test. The answer false plays a registration the engine turned down.
    EXPECT_CALL(*registrar, AddCustomScheme(CefString("zumbrane"), false, false, false))
        .WillOnce(testing::Return(false));
    app->OnRegisterCustomSchemes(registrar);
}

TEST(BrowserAppTest, the_application_is_its_own_browser_process_handler_and_has_no_other)
{
    CefRefPtr<QCefViewBrowserApp> app = new QCefViewBrowserApp();
    // The cast converts to the handler base first, because a base part of an object may lie at
    // another address than the object; both sides then compare as the same type.
    EXPECT_EQ(app->GetBrowserProcessHandler().get(), static_cast<CefBrowserProcessHandler*>(app.get()));
    EXPECT_FALSE(app->GetRenderProcessHandler());
    EXPECT_FALSE(app->GetResourceBundleHandler());
    EXPECT_FALSE(app->GetPrintHandler());
}

// Which pages keep cookies is what the engine shows (HandlerEngineTest).
TEST(BrowserAppTest, context_ready_makes_one_inert_delegate)
{
    CefRefPtr<QCefViewBrowserApp> app = new QCefViewBrowserApp();
    // Checked first, so the one delegate found below must come from OnContextInitialized and not
    // from the constructor.
    EXPECT_TRUE(app->GetDelegates().empty());
    app->OnContextInitialized();
    ASSERT_EQ(app->GetDelegates().size(), 1u);

    CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
    // A switch and a list value are put in beforehand so that the checks notice a hook that
    // removes or alters something as well as one that adds something.
    commandLine->AppendSwitch("kept");
    CefRefPtr<CefListValue> extra = CefListValue::Create();
    extra->SetInt(0, 5);
    app->OnBeforeChildProcessLaunch(commandLine);
    app->OnRenderProcessThreadCreated(extra);
    EXPECT_EQ(Switches(commandLine), std::vector<std::string> { "--kept" });
    EXPECT_EQ(extra->GetSize(), 1u);
    EXPECT_EQ(extra->GetInt(0), 5);
    // The two child-process hooks must not have registered a further delegate.
    EXPECT_EQ(app->GetDelegates().size(), 1u);
}

// Gives each test an empty folder to play the program's folder. The name depends only on the
// process id, so tests in one run share it, and the removal in TearDown is what keeps a main
// client file made by one test from being found by the next.
class EngineSettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("cefapp-settings-" + std::to_string(getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    // Only a path: no file is created there, and the tests put a neighbour beside it when they
    // need one.
    std::u16string Program() const { return (m_dir / "zumbrahomepage").u16string(); }

    fs::path m_dir;
};

TEST_F(EngineSettingsTest, fixed_values_and_no_subprocess_path_when_the_main_client_is_absent)
{
    const CefSettings settings = BuildBrowserEngineSettings(Program(), false);
    EXPECT_EQ(settings.no_sandbox, 1);
    EXPECT_EQ(settings.multi_threaded_message_loop, 1);
    EXPECT_EQ(settings.log_severity, 99);
    // The port number is filled in even though debugging is off here; the flag on the next line is
    // what says so.
    EXPECT_EQ(settings.remote_debugging_port, 2009);
    EXPECT_EQ(settings.remote_debugging_allowed, 0);
    EXPECT_TRUE(settings.browser_subprocess_path.empty());
    EXPECT_TRUE(settings.browser_executable_path.empty());
}

TEST_F(EngineSettingsTest, the_main_client_beside_the_program_becomes_the_subprocess)
{
    // An empty file is enough, as this test needs it only to exist. The temporary stream closes at
    // the end of the statement, before the settings are built.
    std::ofstream(m_dir / "VanduHomepage.exe") << "";
    const CefSettings settings = BuildBrowserEngineSettings(Program(), false);
    EXPECT_EQ(settings.browser_subprocess_path.ToString(), (m_dir / "VanduHomepage.exe").string());
}

TEST_F(EngineSettingsTest, the_subprocess_path_trace_goes_to_the_debugger_output_not_the_standard_output)
{
    // Both streams are captured and both are given back before the first check, so a failure
    // message is not swallowed by the capture.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    BuildBrowserEngineSettings(Program(), false);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    // The path is traced although no such file exists in this test. The line breaks in the search
    // text demand that it stands on a line of its own with some output before it.
    EXPECT_NE(err.find("\n" + (m_dir / "VanduHomepage.exe").string() + "\n"), std::string::npos) << err;
}

TEST_F(EngineSettingsTest, the_debugging_port_opens_only_for_internal_staff)
{
    // The second argument decides the flag: true gives 1, false gives 0. The port number is 2009
    // for true here and for false in the test of the fixed values.
    EXPECT_EQ(BuildBrowserEngineSettings(Program(), true).remote_debugging_allowed, 1);
    EXPECT_EQ(BuildBrowserEngineSettings(Program(), true).remote_debugging_port, 2009);
    EXPECT_EQ(BuildBrowserEngineSettings(Program(), false).remote_debugging_allowed, 0);
}

} // namespace
