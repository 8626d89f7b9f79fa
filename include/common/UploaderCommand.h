// CUploaderCommand: the start command of the client's uploader program,
// ZumbraUpload.exe. It keeps the pieces apart so that the program can be
// started with an argument vector (each name=value pair one argument, no
// shell, so a quote inside a value cannot add arguments), while the log still
// shows the classic one-line form: the quoted program, then name="value"
// pairs, each followed by a space.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CUploaderCommand {
public:
    static constexpr std::u16string_view PROGRAM_NAME = u"ZumbraUpload.exe";

    // strFolder: the uploader's folder, with or without a trailing "/".
    CUploaderCommand(std::u16string_view strFolder, bool bIntranet);

    void AddPair(std::u16string_view name, std::u16string_view value);

    std::u16string ProgramPath() const;
    // The one-line text, for the log.
    std::u16string CommandLine() const;
    // UTF-8 argument vector: the program, "-neiwangdizhi" when set, then "name=value" per pair.
    std::vector<std::string> Arguments() const;

private:
    std::u16string m_strFolder; // ends with "/"
    bool m_bIntranet;
    std::vector<std::pair<std::u16string, std::u16string>> m_pairs;
};
