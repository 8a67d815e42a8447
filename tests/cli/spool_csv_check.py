#!/usr/bin/env python3
"""kivctl's CSV exports read back with Python's csv module, as an analyst
would read them, against values taken from the spool file by this script's
own reading of it.

A debug run of the code RAM sample on kivsim with Default.dim loaded is
recorded; then kivctl spool --csv / --data-csv and kivctl dim --read --csv
export it. Arguments: KIVSIM KIVCTL DATA_DIR.
"""
import csv
import os
import subprocess
import sys
import tempfile

KIVSIM, KIVCTL, DATA = sys.argv[1:4]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def kivctl(*args, cwd):
    r = subprocess.run([KIVCTL, *args], cwd=cwd, capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        sys.exit(f"kivctl {' '.join(args)}: exit {r.returncode}\n{r.stdout}{r.stderr}")
    return r.stdout


def read_csv(path):
    with open(path, newline="") as f:
        return list(csv.reader(f))


def spool_records(path):
    """The records of a finished spool file in file order: count and the
    P:, R: and M: changes of each."""
    text = open(path, "rb").read().decode("latin-1")
    records = []
    for line in text.split("\r")[7:]:  # six header lines and the A: line
        if line.startswith("End of Program"):
            break
        if line.startswith("C:"):
            records.append({"count": int(line[2:]), "P": [], "R": [], "M": []})
        elif line[:2] in ("P:", "R:"):
            records[-1][line[0]].append((int(line[2:4], 16), int(line[5:9], 16), int(line[10:14], 16)))
        elif line.startswith("M:"):
            old, new = line[7:].split(">")
            records[-1]["M"].append((int(line[2:6], 16), old, new))
    return records


def word_at(records, kind, offset, n):
    """A 16-bit word after record n: the last value written up to n, else
    the old value of its first later change, else 0 (never recorded)."""
    changes = [(i, old, new) for i, r in enumerate(records) for k, old, new in r[kind] if k == offset]
    done = [new for i, _, new in changes if i <= n]
    if done:
        return done[-1]
    return changes[0][1] if changes else 0


def reg_defs(path):
    """LRegDef.def: name, kind and offset of each named cell, in file order."""
    rows = []
    with open(path, newline="") as f:
        lines = [l for l in f if l.strip() and not l.lstrip().startswith("/")]
    for fields in csv.reader(lines, skipinitialspace=True):
        name, kind, offset = fields[0], int(fields[2]), fields[5].strip()
        offset = int(offset[2:], 16) if offset.upper().startswith("&H") else int(offset)
        if name and 1 <= kind <= 4:
            rows.append((name, kind, offset))
    return rows


with tempfile.TemporaryDirectory() as tmp:
    sim = subprocess.Popen([KIVSIM, "--baud", "0"], stdout=subprocess.PIPE, text=True)
    try:
        pty = sim.stdout.readline().strip()
        kivctl("--port", pty, "debug", "3C00", "--dim", os.path.join(DATA, "Default.dim"), "--spool", "run.spl",
               cwd=tmp)
        kivctl("--port", pty, "dim", os.path.join(DATA, "Default.dim"), "--read", "--area",
               "Scratch (the code RAM sample writes its ramp here)", "--format", "int32", "--csv", "-o", "scratch.csv",
               cwd=tmp)
    finally:
        sim.terminate()
        sim.wait(10)
    kivctl("spool", "run.spl", "--csv", "regs.csv", "--data-csv", "data.csv", "--regdef",
           os.path.join(DATA, "LRegDef.def"), cwd=tmp)

    records = spool_records(os.path.join(tmp, "run.spl"))
    check(len(records) > 2, "the run has records")

    # One row per changed data word: record, address, old, new.
    data = read_csv(os.path.join(tmp, "data.csv"))
    want = [["record", "address", "old", "new"]]
    want += [[str(r["count"]), "0x%04X" % (0x2C00 + off), old, new] for r in records for off, old, new in r["M"]]
    check(data == want, f"data.csv: {data[:4]} ... against the spool's M: lines {want[:4]} ...")
    check(len(want) > 1, "the run changed data words")
    # The loaded image is the run's starting state: only the ramp and its sum change.
    check(all(int(row[1], 16) < 0x2C40 for row in data[1:]), "only the scratch area changes")

    # One row per record: count, PC and the registers by their LRegDef.def names.
    regs = read_csv(os.path.join(tmp, "regs.csv"))
    names, columns = [], []
    for name, kind, offset in reg_defs(os.path.join(DATA, "LRegDef.def")):
        if name != "PC" and name not in names:
            names.append(name)
            columns.append((kind, offset))
    check(regs[0] == ["count", "PC"] + names, f"regs.csv header: {regs[0]}")
    check(len(regs) == len(records) + 1, f"regs.csv: {len(regs) - 1} rows for {len(records)} records")
    for n, row in enumerate(regs[1:len(records) + 1]):
        expect = [str(records[n]["count"]), "%04X" % word_at(records, "R", 0x60, n)]
        for kind, offset in columns:
            buf = "R" if kind in (1, 2) else "P"
            if kind in (1, 3):
                expect.append("%04X" % word_at(records, buf, offset, n))
            else:
                expect.append("%04X%04X" % (word_at(records, buf, offset + 2, n), word_at(records, buf, offset, n)))
        if row != expect:
            check(False, f"regs.csv row {n}: {row} against the spool's {expect}")
            break

    # The target's scratch area read back at the end: the last value each
    # word was given in the spool file (its start value, 0, otherwise).
    scratch = read_csv(os.path.join(tmp, "scratch.csv"))
    last = {}
    for r in records:
        for off, old, new in r["M"]:
            last[off] = new
    check(scratch[0] == ["area", "index", "address", "raw", "value"], f"scratch.csv header: {scratch[0]}")
    check(len(scratch) == 17, f"scratch.csv: {len(scratch) - 1} rows for 16 words")
    for row in scratch[1:]:
        off = int(row[2], 16) - 0x2C00
        raw = last.get(off, "00000000")
        v = int(raw, 16)
        check(row[3] == raw and int(row[4]) == (v - (1 << 32) if v & 0x80000000 else v),
              f"scratch.csv {row} against the spool's {raw}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("spool and dim CSV exports read back equal to the spool file")
