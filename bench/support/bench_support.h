// Shared by the benchmarks: a clock, a work folder that is the run's own
// and is removed at the end, medians and percentiles, and the references
// (the peer's figures) handed over by scripts/run-bench.
#ifndef BENCH_SUPPORT_H
#define BENCH_SUPPORT_H

#include <windows.h>
#include <string>
#include <vector>

// Seconds on the performance counter.
double Seconds();

// A folder under the temporary folder named for this run alone (process,
// time and a random part), made empty; removed with everything in it when
// the object goes. path ends without a backslash.
struct WorkFolder {
    std::string path;
    explicit WorkFolder(const char *prefix);
    ~WorkFolder();
    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;
};
void RemoveTree(const std::string &path);

// The value at fraction (0.5: the median, 0.99) of samples, which it sorts.
double Percentile(std::vector<double> &samples, double fraction);

// A figure of the peer from the environment (scripts/run-bench sets them);
// negative when it is not there.
double PeerFigure(const char *name);

// "0.12x" or "n/a": value divided by the reference.
std::string Ratio(double value, double reference);

// Starts this program again with arguments, its standard output into a
// pipe whose read end *output receives (close it): its process, or NULL
// (with *output NULL).
HANDLE StartThisProgram(const std::wstring &arguments, HANDLE *output);

// UTF-8 text as UTF-16.
std::wstring Wide(const std::string &text);
// The whole content of a file ("" when it cannot be read).
std::string ReadFileText(const std::string &path);

// Starts corvel.exe, which stands beside this program, with arguments; with
// quiet its output is thrown away. Its process, or NULL.
HANDLE StartCorvelTool(const std::string &arguments, bool quiet);
// `corvel serve` for dataDir started on a free loopback port with the
// server's password: its process, and the address and key it wrote once it
// listened (twenty seconds at most); NULL when it did not.
HANDLE StartCorvelServer(const std::string &dataDir, const std::string &password, bool quiet, std::string &address,
                         std::string &key);
// Has the server of dataDir stopped (ended if it does not) and closes server.
void StopCorvelServer(HANDLE server, const std::string &dataDir);

#endif
