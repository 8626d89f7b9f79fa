/*
 * Collects the uploader's folder, intranet flag and name/value pairs, then renders them on demand
 * as a log line or an argument vector. Both forms keep the order of the AddPair calls.
 */
#include "common/UploaderCommand.h"

#include "common/TextConvert.h"

CUploaderCommand::CUploaderCommand(std::u16string_view strFolder, bool bIntranet)
    : m_strFolder(strFolder)
    , m_bIntranet(bIntranet)
{
    // ProgramPath joins folder and name without a separator of its own, so the slash must be
    // there; an empty folder gives "/ZumbraUpload.exe".
    if (m_strFolder.empty() || m_strFolder.back() != u'/')
        m_strFolder += u'/';
}

void CUploaderCommand::AddPair(std::u16string_view name, std::u16string_view value)
{
    m_pairs.emplace_back(name, value);
}

std::u16string CUploaderCommand::ProgramPath() const
{
    return m_strFolder + std::u16string(PROGRAM_NAME);
}

std::u16string CUploaderCommand::CommandLine() const
{
    std::u16string line = u"\"" + ProgramPath() + u"\" ";
    if (m_bIntranet)
        line += u"-neiwangdizhi ";
    for (const auto& [name, value] : m_pairs)
        line += name + u"=\"" + value + u"\" ";
    return line;
}

std::vector<std::string> CUploaderCommand::Arguments() const
{
    std::vector<std::string> arguments { WideToUtf8(ProgramPath()) };
    if (m_bIntranet)
        arguments.emplace_back("-neiwangdizhi");
    for (const auto& [name, value] : m_pairs)
        arguments.push_back(WideToUtf8(name) + "=" + WideToUtf8(value));
    return arguments;
}
