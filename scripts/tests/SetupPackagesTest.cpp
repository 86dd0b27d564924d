// Every outside program the tests and scripts call comes with a package that
// scripts/setup.sh names, or with one such a package needs (never only as a
// recommended one, which a machine may skip), or is part of every Debian
// system. The table names the programs as the tests call them.
#include "testkit/TestUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Which package brings each program (its file and the file a link leads to,
// each before and after /usr was merged, asked of dpkg at once), and whether
// the packages setup.sh names need it (their Depends and Pre-Depends, read
// from dpkg's database at once, alternatives and provided names followed) or
// every system has it. Prints a line for each program that fails.
const char* const kCheck = R"py(import os, re, shutil, subprocess, sys
text = open(sys.argv[1]).read()
body = re.search(r"^PACKAGES=\((.*?)^\)", text, re.S | re.M).group(1)
named = [w for line in body.splitlines() for w in line.split("#")[0].split()]
rows = subprocess.run(["dpkg-query", "-W", "-f=${Package}\t${db:Status-Abbrev}\t${Depends}, ${Pre-Depends}\t${Provides}\t${Priority}\t${Essential}\n"],
                      capture_output=True, text=True).stdout.splitlines()
installed, depends, providers, everywhere = set(), {}, {}, set()
for row in rows:
    package, status, needs, provides, priority, essential = row.split("\t")
    if not status.startswith("ii"):
        continue
    installed.add(package)
    depends[package] = [[re.sub(r"[:\s(].*", "", alt.strip()) for alt in group.split("|")]
                        for group in needs.split(",") if group.strip()]
    for name in provides.split(","):
        if name.strip():
            providers.setdefault(re.sub(r"[:\s(].*", "", name.strip()), []).append(package)
    if priority == "required" or essential == "yes":
        everywhere.add(package)
def real(name):
    return ([name] if name in installed else []) + providers.get(name, [])
needed, todo = set(), [p for n in named for p in real(n)]
while todo:
    package = todo.pop()
    if package in needed:
        continue
    needed.add(package)
    for group in depends.get(package, []):
        for alt in group:
            todo.extend(real(alt))
where = {}
for program in sys.argv[2:]:
    path = shutil.which(program, path="/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin")
    if path:
        for p in {path, os.path.realpath(path)}:
            for q in {p, re.sub("^/usr", "", p)}:
                where[q] = program
owners = {}
out = subprocess.run(["dpkg-query", "-S"] + sorted(where), capture_output=True, text=True).stdout
for line in out.splitlines():
    packages, path = line.split(": ", 1)
    owners.setdefault(where[path.strip()], packages.split(",")[0].split(":")[0].strip())
for program in sys.argv[2:]:
    package = owners.get(program)
    if package is None:
        print(program + ": not installed")
    elif package not in needed and package not in everywhere:
        print(program + ": " + package + " comes only as a recommended package or not at all")
)py";

}  // namespace

TEST(SetupPackages, EveryProgramTheTestsCallComesWithWhatSetUpInstalls) {
    const char* const programs[] = {
        "file", "xvfb-run", "xauth", "Xvfb", "nm", "openssl", "tshark", "jq", "zbarimg", "protoc", "lrelease",
        "mosquitto", "mosquitto_passwd", "can-calc-bit-timing", "ip", "unshare", "mount", "timeout", "md5sum",
        "sha1sum", "sha256sum", "od", "tr", "cut", "xargs", "awk", "sort", "apt-config", "python3"};
    testkit::TempDir dir;
    ASSERT_TRUE(testkit::WriteFile(dir.file("check.py"), kCheck));
    std::string args;
    for (const char* program : programs) args += " " + testkit::ShellQuote(program);
    const auto run = testkit::RunCommand(testkit::SystemPython() + " " + testkit::ShellQuote(dir.file("check.py")) + " " +
                                         testkit::ShellQuote(testkit::SourceDir() + "/scripts/setup.sh") + args);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
}
