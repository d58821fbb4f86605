// posix_spawn, waitpid, getrusage, the kernel's CPU clocks and /proc/<pid>/stat (utime
// and stime, fields 14 and 15), /proc/<pid>/task/<tid>/{comm,schedstat,status}.

#include "ProcessTools_Linux.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Handed to posix_spawnp below, so the children inherit this process's environment, such as
// DISPLAY and PATH.
extern char** environ;

namespace ProcessTools
{
    // The command must hold at least the program, as argv[0] is also the name looked up in PATH.
    // The child is not waited for here: the caller has to pass the id to waitForExit() or kill(),
    // or the ended child stays a zombie and its time is missing from childrenCpuSeconds().
    int spawn (const std::vector<std::string>& command, bool quiet)
    {
        std::vector<char*> argv;

        // The pointers borrow the caller's strings, which outlive the call. posix_spawnp wants
        // char* but does not change the text, hence the cast.
        for (const auto& arg : command)
            argv.push_back (const_cast<char*> (arg.c_str()));

        // The argument list has no length, so a null pointer has to end it.
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);

        if (quiet)
        {
            posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
        }

        pid_t pid = -1;
        const int result = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);
        return result == 0 ? (int) pid : -1;
    }

    // Reaps the child as well, so true comes once per process: asked again, waitpid no longer
    // knows the id and the call runs to its timeout. The id must belong to a direct child. The
    // exit status is dropped, so a failed program also counts as ended.
    bool waitForExit (int pid, int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

        while (std::chrono::steady_clock::now() < end)
        {
            int status = 0;

            if (waitpid (pid, &status, WNOHANG) == pid)
                return true;

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        return false;
    }

    // SIGKILL ends a frozen process too. The id must be a real one above 0, because to ::kill the
    // value -1 means every process it may signal, and -1 is what a failed spawn() returns.
    void kill (int pid)
    {
        ::kill (pid, SIGKILL);
        waitForExit (pid, 5000);
    }

    void pause (int pid)  { ::kill (pid, SIGSTOP); }
    void resume (int pid) { ::kill (pid, SIGCONT); }

    double cpuSeconds (int pid)
    {
        std::ifstream in ("/proc/" + std::to_string (pid) + "/stat");
        std::string line;

        if (! std::getline (in, line))
            return -1.0;

        // The command name in parentheses may hold spaces: count the fields after it.
        const auto close = line.rfind (')');

        if (close == std::string::npos)
            return -1.0;

        // Skips the parenthesis and the space after it, so the first field read is number 3, the
        // state; that is why the index starts at 3. The last parenthesis is searched for, since
        // the name may contain one.
        std::istringstream fields (line.substr (close + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;

        for (int index = 3; fields >> field; ++index)
        {
            if (index == 14)
                utime = std::stoull (field);

            if (index == 15)
            {
                stime = std::stoull (field);
                break;
            }
        }

        // The kernel counts in clock ticks: 250 + 50 ticks at 100 a second are 3.0 s.
        return (double) (utime + stime) / (double) sysconf (_SC_CLK_TCK);
    }

    double childrenCpuSeconds()
    {
        rusage usage {};
        getrusage (RUSAGE_CHILDREN, &usage);
        return (double) usage.ru_utime.tv_sec + (double) usage.ru_utime.tv_usec * 1e-6
             + (double) usage.ru_stime.tv_sec + (double) usage.ru_stime.tv_usec * 1e-6;
    }

    double preciseCpuSeconds (int pid)
    {
        clockid_t clock {};
        timespec time {};

        // The first call returns an error number and the second -1, so comparing with 0 catches a
        // failure of either.
        if (clock_getcpuclockid ((pid_t) pid, &clock) != 0 || clock_gettime (clock, &time) != 0)
            return -1.0;

        return (double) time.tv_sec + (double) time.tv_nsec * 1e-9;
    }

    int currentProcessId() { return (int) getpid(); }
    int currentThreadId()  { return (int) gettid(); }

    std::vector<ThreadSample> sampleThreads (int pid)
    {
        std::vector<ThreadSample> threads;
        const auto folder = "/proc/" + std::to_string (pid) + "/task";
        DIR* dir = opendir (folder.c_str());

        if (dir == nullptr)
            return threads;

        while (auto* entry = readdir (dir))
        {
            // Keeps the entries named by a thread id and skips "." and "..".
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
                continue;

            const auto task = folder + "/" + entry->d_name;
            // A thread may end between the listing and these reads. The files then fail to open,
            // and the sample keeps its default zeros instead of stopping the walk.
            ThreadSample sample;
            sample.tid = std::atoi (entry->d_name);

            std::ifstream comm (task + "/comm");
            std::getline (comm, sample.name);

            std::ifstream sched (task + "/schedstat");
            unsigned long long runNs = 0;

            // The first number in schedstat is the time spent on a CPU, in nanoseconds.
            if (sched >> runNs)
                sample.cpuSeconds = (double) runNs * 1e-9;

            std::ifstream status (task + "/status");
            std::string key;

            // Reads word by word, so the other lines of the file pass by without a match.
            while (status >> key)
            {
                if (key == "voluntary_ctxt_switches:")
                    status >> sample.voluntarySwitches;
                else if (key == "nonvoluntary_ctxt_switches:")
                    status >> sample.involuntarySwitches;
            }

            threads.push_back (sample);
        }

        closedir (dir);
        return threads;
    }
}
