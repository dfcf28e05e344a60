// A stand-in for a device model's application on Windows: a small window
// that names its model and the path it was started with, open until the user
// closes it. It needs nothing but Windows itself, so it stays small inside
// the launcher's bundle.
//
// When TOLMA_MODEL_REPORT names a folder, the program also writes what it
// received to <folder>/<pid>.json: the arguments as Windows splits its
// command line, the raw command line itself, the working directory, the
// process id and the value of TOLMA_MODEL_PROBE, so that the launcher's tests
// can see exactly how it was started.

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

namespace {

const wchar_t kModelName[] = L"" TOLMA_MODEL_NAME;

std::wstring environment(const wchar_t *name)
{
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return std::wstring();
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, &value[0], size);
    value.resize(length < size ? length : 0);
    return value;
}

std::wstring currentDirectory()
{
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    std::wstring value(size, L'\0');
    const DWORD length = GetCurrentDirectoryW(size, &value[0]);
    value.resize(length < size ? length : 0);
    return value;
}

std::vector<std::wstring> splitCommandLine(const wchar_t *commandLine)
{
    std::vector<std::wstring> arguments;
    int count = 0;
    wchar_t **list = CommandLineToArgvW(commandLine, &count);
    if (!list)
        return arguments;
    for (int i = 0; i < count; ++i)
        arguments.emplace_back(list[i]);
    LocalFree(list);
    return arguments;
}

std::string utf8(const std::wstring &text)
{
    if (text.empty())
        return std::string();
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string result(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &result[0], size, nullptr,
                        nullptr);
    return result;
}

// A JSON string: quotes, backslashes and control characters escaped.
std::string jsonString(const std::wstring &text)
{
    static const char hex[] = "0123456789abcdef";
    std::string result = "\"";
    for (char c : utf8(text)) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            result += '\\';
            result += c;
        } else if (byte < 0x20) {
            result += "\\u00";
            result += hex[byte >> 4];
            result += hex[byte & 0xf];
        } else {
            result += c;
        }
    }
    return result + "\"";
}

// Written under another name and then renamed, so that a reader never sees
// half a report.
void writeReport(const std::wstring &folder, const wchar_t *commandLine)
{
    const DWORD pid = GetCurrentProcessId();
    std::string json = "{\n    \"model\": " + jsonString(kModelName) + ",\n";
    json += "    \"pid\": " + std::to_string(pid) + ",\n";
    json += "    \"arguments\": [";
    const std::vector<std::wstring> arguments = splitCommandLine(commandLine);
    for (size_t i = 0; i < arguments.size(); ++i)
        json += (i ? ", " : "") + jsonString(arguments[i]);
    json += "],\n";
    json += "    \"commandLine\": " + jsonString(commandLine) + ",\n";
    json += "    \"workingDirectory\": " + jsonString(currentDirectory()) + ",\n";
    json += "    \"probe\": " + jsonString(environment(L"TOLMA_MODEL_PROBE")) + "\n}\n";

    const std::wstring base = folder + L"\\" + std::to_wstring(pid);
    const std::wstring partial = base + L".part";
    HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    const bool complete = WriteFile(file, json.data(), DWORD(json.size()), &written, nullptr)
                          && written == json.size();
    CloseHandle(file);
    if (complete)
        MoveFileExW(partial.c_str(), (base + L".json").c_str(), MOVEFILE_REPLACE_EXISTING);
    else
        DeleteFileW(partial.c_str());
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand)
{
    const wchar_t *commandLine = GetCommandLineW();
    const std::wstring reportFolder = environment(L"TOLMA_MODEL_REPORT");
    if (!reportFolder.empty())
        writeReport(reportFolder, commandLine);

    const std::vector<std::wstring> arguments = splitCommandLine(commandLine);
    const std::wstring text =
        std::wstring(kModelName) + L"\r\n" + (arguments.size() > 1 ? arguments[1] : std::wstring());

    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = L"TolmaModelStandIn";
    RegisterClassW(&windowClass);

    HWND window = CreateWindowW(windowClass.lpszClassName, kModelName, WS_OVERLAPPEDWINDOW,
                                CW_USEDEFAULT, CW_USEDEFAULT, 480, 160, nullptr, nullptr,
                                instance, nullptr);
    if (!window)
        return 1;
    CreateWindowW(L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_CENTER, 12, 24, 440, 80,
                  window, nullptr, instance, nullptr);
    ShowWindow(window, showCommand);
    UpdateWindow(window);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return int(message.wParam);
}
