#pragma once
// Network namespaces for the transport's broadcast tests (root and iproute2): a thread visiting
// one, and a pair of them joined by a veth link, so that discovery packets never leave the lab.

#include <fcntl.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace morix::mnet::test
{
inline bool RunCommand(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The calling thread moved into a network namespace until the object goes; threads it starts
// meanwhile (the reactor's, the workers') and sockets it opens stay in that namespace.
class NamespaceVisit
{
public:
    explicit NamespaceVisit(const std::string& name)
    {
        m_Home = ::open(("/proc/self/task/" + std::to_string(::syscall(SYS_gettid)) + "/ns/net").c_str(), O_RDONLY);
        const int target = ::open(("/var/run/netns/" + name).c_str(), O_RDONLY);
        entered = m_Home >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
        if (target >= 0)
            ::close(target);
    }
    ~NamespaceVisit()
    {
        if (entered)
            (void)::setns(m_Home, CLONE_NEWNET);
        if (m_Home >= 0)
            ::close(m_Home);
    }
    NamespaceVisit(const NamespaceVisit&) = delete;
    NamespaceVisit& operator=(const NamespaceVisit&) = delete;
    bool entered = false;

private:
    int m_Home = -1;
};

// Two namespaces, "engine" side 10.X.Y.1/24 and "peer" side 10.X.Y.2/24, on one veth pair.
struct VethLab
{
    VethLab()
    {
        const int id = int(::getpid() % 200) + 20;
        subnet = "10.219." + std::to_string(id);
        engine = "mxbe" + std::to_string(::getpid());
        peer = "mxbp" + std::to_string(::getpid());
        const std::string link = "mxv" + std::to_string(::getpid());
        ready = ::geteuid() == 0 && RunCommand("ip netns add " + engine) && RunCommand("ip netns add " + peer) &&
                RunCommand("ip link add " + link + "a type veth peer name " + link + "b") &&
                RunCommand("ip link set " + link + "a netns " + engine) && RunCommand("ip link set " + link + "b netns " + peer) &&
                RunCommand("ip -n " + engine + " addr add " + subnet + ".1/24 broadcast " + subnet + ".255 dev " + link + "a") &&
                RunCommand("ip -n " + peer + " addr add " + subnet + ".2/24 broadcast " + subnet + ".255 dev " + link + "b") &&
                RunCommand("ip -n " + engine + " link set " + link + "a up") &&
                RunCommand("ip -n " + peer + " link set " + link + "b up") && RunCommand("ip -n " + engine + " link set lo up") &&
                RunCommand("ip -n " + peer + " link set lo up");
    }
    ~VethLab()
    {
        RunCommand("ip netns del " + engine);
        RunCommand("ip netns del " + peer);
    }
    VethLab(const VethLab&) = delete;
    VethLab& operator=(const VethLab&) = delete;
    bool ready = false;
    std::string subnet, engine, peer;
};
} // namespace morix::mnet::test
