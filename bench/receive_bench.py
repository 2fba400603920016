#!/usr/bin/env python3
"""Receiving ArtDmx: the program's receive path beside OLA's olad, one run.

Makes two network namespaces joined by a veth pair (receiver 10.77.0.1,
sender 10.77.0.2), then, scenario by scenario and round by round in
alternating order, starts one receiver at a time in the receiving namespace
(olad as the olad user; the receive subject built from the code before the
batched reader; the one built from this code), sends it ArtDmx from the
sending namespace with bench/receive_sender, and measures:
  - CPU per delivered datagram: the receiver's on-CPU time (user and system,
    all threads, /proc/PID/task/*/schedstat) over the sending window,
    divided by the datagrams its socket took (sent minus dropped);
  - drops: the drops column of its port-6454 socket in /proc/net/udp;
  - with --syscalls, one more round with `perf stat` counting its system
    calls per datagram.
Nothing leaves the two namespaces it makes; both are removed at the end.
Needs root. Run through bench/receive_bench.sh, which builds the programs.
"""
import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

RX_IP, TX_IP = "10.77.0.1", "10.77.0.2"
PORT = 6454
OLA_PLUGINS_OFF = ("dummy e131 espnet ftdidmx gpio karate kinet milinst opendmx openpixelcontrol osc "
                   "pathport renard sandnet shownet spi stageprofi uartdmx usbdmx usbserial").split()

# name, universes per frame, datagrams per second, evenly spaced
SCENARIOS = [
    ("20k/s (512 u x 39 Hz)", 512, 20000, False),
    ("20k/s evenly spaced", 512, 20000, True),
    ("200k/s (512 u x 390 Hz)", 512, 200000, False),
    ("show 400 u x 44 Hz", 400, 17600, False),
]


def run(*cmd, check=True, **kw):
    return subprocess.run(list(cmd), check=check, **kw)


class Bed:
    def __init__(self):
        tag = str(os.getpid())
        self.rx, self.tx = "nrrx" + tag, "nrtx" + tag
        self.procs = []

    def __enter__(self):
        run("ip", "netns", "add", self.rx)
        run("ip", "netns", "add", self.tx)
        run("ip", "link", "add", "nrr" + self.rx[4:], "type", "veth", "peer", "name", "nrt" + self.rx[4:])
        run("ip", "link", "set", "nrr" + self.rx[4:], "netns", self.rx)
        run("ip", "link", "set", "nrt" + self.rx[4:], "netns", self.tx)
        run("ip", "-n", self.rx, "addr", "add", RX_IP + "/24", "brd", "+", "dev", "nrr" + self.rx[4:])
        run("ip", "-n", self.tx, "addr", "add", TX_IP + "/24", "brd", "+", "dev", "nrt" + self.rx[4:])
        for ns, dev in ((self.rx, "nrr"), (self.tx, "nrt")):
            run("ip", "-n", ns, "link", "set", "lo", "up")
            run("ip", "-n", ns, "link", "set", dev + self.rx[4:], "up")
            run("ip", "-n", ns, "route", "add", "224.0.0.0/4", "dev", dev + self.rx[4:])
        return self

    def __exit__(self, *exc):
        for p in self.procs:
            if p.poll() is None:
                p.kill()
                p.wait()
        for ns in (self.rx, self.tx):
            run("ip", "netns", "del", ns, check=False)

    def in_rx(self, *cmd):
        return ["ip", "netns", "exec", self.rx] + list(cmd)

    def in_tx(self, *cmd):
        return ["ip", "netns", "exec", self.tx] + list(cmd)


def on_cpu_ns(pid):
    total = 0
    for path in glob.glob("/proc/%d/task/*/schedstat" % pid):
        try:
            with open(path) as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return total


CLK_TCK = os.sysconf("SC_CLK_TCK")


def user_system_s(pid):
    """User and system CPU seconds of the process (all threads)."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) / CLK_TCK, int(fields[12]) / CLK_TCK


def udp_drops(bed):
    out = subprocess.run(bed.in_rx("cat", "/proc/net/udp"), capture_output=True, text=True).stdout
    drops = 0
    for line in out.splitlines()[1:]:
        fields = line.split()
        if len(fields) >= 13 and fields[1].endswith(":%04X" % PORT):
            drops += int(fields[-1])
    return drops


class Olad:
    label = "olad"

    def __init__(self, bed, core):
        self.bed, self.core = bed, core

    def start(self):
        self.conf = tempfile.mkdtemp(prefix="nr-olad-")
        for name in OLA_PLUGINS_OFF:
            with open(os.path.join(self.conf, "ola-%s.conf" % name), "w") as f:
                f.write("enabled = false\n")
        with open(os.path.join(self.conf, "ola-artnet.conf"), "w") as f:
            f.write("enabled = true\nip = %s\nshort_name = bench\nlong_name = bench\nnet = 0\nsubnet = 0\n"
                    "output_ports = 4\nalways_broadcast = false\nuse_limited_broadcast = false\n"
                    "use_loopback = false\n" % RX_IP)
        shutil.chown(self.conf, "olad")
        for f in os.listdir(self.conf):
            shutil.chown(os.path.join(self.conf, f), "olad")
        self.proc = subprocess.Popen(self.bed.in_rx(
            "taskset", "-c", str(self.core), "setpriv", "--reuid=olad", "--regid=nogroup", "--clear-groups",
            "--reset-env", "olad", "-l", "2", "--no-http", "--no-register-with-dns-sd", "-c", self.conf),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.bed.procs.append(self.proc)
        for _ in range(100):
            r = subprocess.run(self.bed.in_rx("ola_dev_info"), capture_output=True, text=True)
            if r.returncode == 0 and "ArtNet" in r.stdout:
                break
            time.sleep(0.1)
        else:
            raise RuntimeError("olad did not answer")
        # Art-Net input port 0 into universe 1: olad takes one universe of
        # the stream whole, as a node patched to one universe does.
        subprocess.run(self.bed.in_rx("ola_patch", "-d", "1", "-p", "0", "-i", "-u", "1"),
                       capture_output=True)
        return self.proc.pid

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.conf, ignore_errors=True)
        return None


class Subject:
    def __init__(self, bed, core, label, binary):
        self.bed, self.core, self.label, self.binary = bed, core, label, binary
        self.buffer_line = ""

    def start(self):
        self.proc = subprocess.Popen(self.bed.in_rx("taskset", "-c", str(self.core), self.binary),
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     text=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        self.bed.procs.append(self.proc)
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise RuntimeError("%s ended before it was ready" % self.label)
            if "Receive buffer of port %d" % PORT in line:
                self.buffer_line = line.split("=>", 1)[-1].strip()
            if line.strip() == "ready":
                return self.proc.pid

    def stop(self):
        self.proc.stdin.close()
        frames = None
        for line in self.proc.stdout:
            if line.startswith("frames "):
                frames = int(line.split()[1])
        self.proc.wait(10)
        return frames


def measure(bed, receiver, scenario, seconds, sender, sender_core, syscalls=False):
    name, universes, rate, even = scenario
    pid = receiver.start()
    time.sleep(1.0)
    cpu0, drops0, us0 = on_cpu_ns(pid), udp_drops(bed), user_system_s(pid)
    perf = None
    if syscalls:
        perf_out = tempfile.mktemp(prefix="nr-perf-")
        perf = subprocess.Popen(["perf", "stat", "-x,", "-o", perf_out, "-e", "raw_syscalls:sys_enter",
                                 "-p", str(pid)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.3)
    cmd = [sender, RX_IP, str(PORT), str(universes), str(rate), str(seconds)] + (["--even"] if even else [])
    out = subprocess.run(bed.in_tx("taskset", "-c", str(sender_core), *cmd), capture_output=True, text=True,
                         check=True).stdout
    sent = int(out.split()[0])
    time.sleep(0.3)
    cpu1, drops1, us1 = on_cpu_ns(pid), udp_drops(bed), user_system_s(pid)
    calls = None
    if perf:
        perf.send_signal(2)
        perf.wait(10)
        with open(perf_out) as f:
            for line in f:
                if "raw_syscalls:sys_enter" in line:
                    calls = int(line.split(",")[0])
        os.unlink(perf_out)
    frames = receiver.stop()
    drops = drops1 - drops0
    delivered = max(1, sent - drops)
    return {
        "us": (cpu1 - cpu0) / 1000.0 / delivered,
        "user": (us1[0] - us0[0]) * 1e6 / delivered,
        "system": (us1[1] - us0[1]) * 1e6 / delivered,
        "drop": 100.0 * drops / max(1, sent),
        "sent": sent,
        "frames": frames,
        "calls": None if calls is None else calls / delivered,
    }


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--new", required=True, help="receive_subject built from this code")
    ap.add_argument("--old", help="receive_subject built from the code before the batched reader")
    ap.add_argument("--sender", required=True)
    ap.add_argument("--seconds", type=float, default=6.0)
    ap.add_argument("--rounds", type=int, default=2)
    ap.add_argument("--receiver-core", type=int, default=6)
    ap.add_argument("--sender-core", type=int, default=9)
    ap.add_argument("--syscalls", action="store_true", help="one more round counting system calls")
    ap.add_argument("--only", help="run only scenarios whose name contains this")
    args = ap.parse_args()
    if os.geteuid() != 0:
        sys.exit("needs root (namespaces, olad as its own user)")

    scenarios = [s for s in SCENARIOS if not args.only or args.only in s[0]]
    with Bed() as bed:
        receivers = [Olad(bed, args.receiver_core)]
        if args.old:
            receivers.append(Subject(bed, args.receiver_core, "old", args.old))
        receivers.append(Subject(bed, args.receiver_core, "new", args.new))
        results = {}
        rounds = args.rounds + (1 if args.syscalls else 0)
        for scenario in scenarios:
            for r in range(rounds):
                counting = args.syscalls and r == rounds - 1
                order = receivers if r % 2 == 0 else list(reversed(receivers))
                for receiver in order:
                    res = measure(bed, receiver, scenario, args.seconds, args.sender, args.sender_core, counting)
                    key = (scenario[0], receiver.label)
                    results.setdefault(key, []).append((counting, res))
                    print("  %-26s %-5s %s %6.2f us/datagram (user %.2f, system %.2f)  drops %5.2f %%  sent %d  "
                          "frames %s  calls %s" % (
                        scenario[0], receiver.label, "(perf)" if counting else "      ", res["us"], res["user"],
                        res["system"], res["drop"],
                        res["sent"], res["frames"],
                        "-" if res["calls"] is None else "%.3f" % res["calls"]), flush=True)
        for r in receivers:
            if isinstance(r, Subject) and r.buffer_line:
                print("%s: %s" % (r.label, r.buffer_line))

        labels = [r.label for r in receivers]
        print()
        print("Per scenario and receiver: CPU per delivered datagram in us (mean of the rounds; user + system),")
        print("socket drops in % of sent (each round), system calls per delivered datagram (the perf round).")
        print("%-26s" % "" + "".join("| %-42s" % l for l in labels) + "| new/olad  new/old")
        for scenario in scenarios:
            cells, means = [], {}
            for l in labels:
                rows = [res for counting, res in results[(scenario[0], l)] if not counting]
                perf = [res for counting, res in results[(scenario[0], l)] if counting]
                mean = lambda k: sum(x[k] for x in rows) / len(rows)
                means[l] = mean("us")
                cell = "%.2f (%.1f+%.1f) d %s" % (mean("us"), mean("user"), mean("system"),
                                                  "/".join("%.1f" % x["drop"] for x in rows))
                if perf and perf[0]["calls"] is not None:
                    cell += " s %.2f" % perf[0]["calls"]
                cells.append("| %-42s" % cell)
            ratio_old = "     %.2f" % (means["new"] / means["old"]) if "old" in means else ""
            print("%-26s" % scenario[0] + "".join(cells) + "| %.2f" % (means["new"] / means["olad"]) + ratio_old)

if __name__ == "__main__":
    main()
