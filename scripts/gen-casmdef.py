#!/usr/bin/env python3
"""Writes data/CasmDef.def, the command assembler's list texts and encoding
records, from the tables below. Run it after changing a table:

    python3 scripts/gen-casmdef.py > data/CasmDef.def

The file is CR LF text. Each list entry names one record; a record holds the
bits the entry sets in CtrlWord and OperWord, the mask for a typed number,
the operand fields a mnemonic uses (bit j = field j of its slot) and a fifth
value the assembler does not read (here: the entry's list group).
"""
import sys

# ---- operand lists --------------------------------------------------------
REG3 = ["IR0", "IR1", "IR2", "DAM", "AR0", "AR1", "AR2", "AR3",
        "CAR", "CAM", "AA0", "AA1", "pSR", "RSH", "xxx", "yyy"]
HALF = [f"A{n}" for n in range(8)] + [f"B{n}" for n in range(8)]
BA8 = [f"BA{n}" for n in range(8)]
AR4 = [f"AR{n}" for n in range(4)]
IR4 = [f"IR{n}" for n in range(4)]
MODES = ["++", "--", "+%", "+Br"]
LOOPREG = ["LPTR", "LxCT", "LxSA", "LxEA", "PC", "xxxx", "yyyy", "zzzz"]
CMDREG = ["SRC0", "SRC1", "DSTR", "!!??", "CmdC", "xxxx", "yyyy", "??!!"]
IMM = ["0x0", "0x1", "0x2", "0x4", "0x8", "0x10", "0x20"]

def seq(names, shift, where="oper", step=1):
    """Entries whose value is their index (times step) placed at `shift`."""
    return [(n, where, (k * step) << shift) for k, n in enumerate(names)]

def half(letter_bit, num_shift):
    """A0..A7, B0..B7: number at num_shift, B sets letter_bit (OperWord)."""
    return [(n, "oper", ((1 << letter_bit) if n[0] == "B" else 0) | (int(n[1]) << num_shift))
            for n in HALF]

# (ctrl bits, oper bits, immediate mask) per entry via a small helper.
def e(text, ctrl=0, oper=0, mask=0):
    return (text, ctrl, oper, mask)

def lst(entries):
    out = []
    for text, where, value in entries:
        out.append(e(text, ctrl=value if where == "ctrl" else 0, oper=value if where == "oper" else 0))
    return out

def bits(*fields):
    v = 1
    for f in fields:
        v |= 1 << f
    return v

# Slot 1 mnemonics: (text, CtrlWord bits, OperWord bits, immediate mask, fields).
# Entry 16 is the parallel NOP, which the assembler's reset chooses.
SLOT1 = [
    ("MOVE.L *ARx(IRy)mod,BAz", 0x0000, 0, 0, bits(8, 9, 10, 15, 22)),
    ("MOVE.L *ARx(IRy)cb,BAz", 0x4400, 0, 0, bits(8, 9, 11, 15)),
    ("MOVE.L *ARx,BAz", 0x4000, 0, 0, bits(8, 15)),
    ("MOVE.L BAx,*ARy(IRz)mod", 0x3000, 0, 0, bits(6, 18, 19, 20, 21)),
    ("ADD.A x,y", 0x2000, 0, 0, bits(4, 5)),
    ("ADDbr.A IRx,ARy", 0x4200, 0, 0, bits(17, 18)),
    ("MOVE.W #xx,reg", 0x8000, 0, 0xFFFF, bits(2, 3)),
    ("MOVE.W #xx,A/By", 0x8080, 0, 0xFFFF, bits(2, 12)),
    ("MOVE.W #xx,LxCT[LPTR]", 0x8180, 0, 0xFFFF, bits(2)),
    ("MOVE.W (#xx)SP,A/By", 0x9000, 0, 0x3F, bits(2, 12)),
    ("MOVE.W A/Bx,(#yy)SP", 0x9080, 0, 0x3F, bits(1, 13)),
    ("MOVE.L (#xx)SP,BAy", 0x9100, 0, 0x3F, bits(2, 14)),
    ("MOVE.L BAx,(#yy)SP", 0x9180, 0, 0x3F, bits(7, 13)),
    ("CLR.L BAx", 0x8100, 0, 0, bits(7)),
    ("ADD.A #xx,SP", 0xA000, 0, 0xFFFF, bits(2)),
    ("LOOP $+2,&#xx", 0xB000, 0, 0xFFFF, bits(2)),
    ("NOP", 0x7FF0, 0, 0, bits()),
    ("IR0<<", 0xA800, 0x0000, 0, bits(16)),
    ("DAM<<", 0xA800, 0x0002, 0, bits(16)),
    ("AA0>>", 0xA800, 0x0004, 0, bits(16)),
    ("AA1>>", 0xA800, 0x0006, 0, bits(16)),
    ("BRK", 0xB080, 0, 0, bits()),
    ("BRK.DSTU", 0xB0C0, 0, 0, bits()),
    ("RET", 0xB100, 0, 0, bits()),
    ("NOP.L", 0xFFFF, 0xFFFF, 0, bits()),
    ("NOP.E", 0xFFFF, 0xFFFE, 0, bits()),
]

SLOT1_FIELDS = {
    1: lst(seq(HALF, 0, "ctrl")),                         # x: A/B of the half-word store
    2: [e(t) for t in IMM],                               # #xx..: typed number
    3: [e(n, ctrl=k, mask=0xFFFF) for k, n in enumerate(REG3)],  # reg: immediate load target
    4: lst(seq(REG3, 4, "ctrl")),                         # x: ADD.A source
    5: lst(seq(REG3, 8, "ctrl")),                         # y: ADD.A destination
    6: lst([("BA4", "ctrl", 0), ("BA5", "ctrl", 0x800)]), # BAx: store source
    7: lst(seq(BA8, 0, "ctrl")),                          # BAx: CLR.L, store to stack
    8: lst(seq(AR4, 7, "ctrl")),                          # ARx: loads
    9: lst(seq(IR4, 5, "ctrl")),                          # IRy: loads
    10: lst(seq(MODES, 9, "ctrl")),                       # mod: load post-modify
    11: lst([("+cb", "ctrl", 0), ("-cb", "ctrl", 0x200)]),  # cb: circular direction
    12: lst(seq(HALF, 0, "ctrl")),                        # y: A/B of the immediate and stack loads
    13: [e(t) for t in IMM],                              # #yy..: typed number
    14: lst(seq(BA8, 0, "ctrl")),                         # BAy: stack load
    15: lst([("BA0", "ctrl", 0), ("BA1", "ctrl", 0x800), ("BA6", "ctrl", 0x1000), ("BA7", "ctrl", 0x1800)]),
    16: lst([("1", "oper", 0), ("2", "oper", 1)]),        # Opc1!: shift amount
    17: lst(seq(IR4, 5, "ctrl")),                         # IRx: ADDbr.A
    18: lst(seq(AR4, 7, "ctrl")),                         # ARy: ADDbr.A, store
    19: lst(seq(IR4, 5, "ctrl")),                         # IRz: store
    20: lst(seq(MODES, 9, "ctrl")),                       # mod: store post-modify
    21: lst([("off", "ctrl", 0), ("MRI", "ctrl", 0x10)]),
    22: lst([("off", "ctrl", 0), (">>RSH", "ctrl", 0x10)]),
}

SLOT2 = [("MOVE.WW *CAR(AA0)++,BA7", 0x0000, 0, 0, 0), ("NOP", 0x0008, 0, 0, 0)]

# Slot 3: entry 5 is the multiplier NOP of the reset.
SLOT3 = [
    ("MPYSS", 0, 0, 0, bits(1, 2, 3)),
    ("MPYSU", 1, 0, 0, bits(1, 2, 3)),
    ("MPYUS", 2, 0, 0, bits(1, 2, 3)),
    ("MPYUU", 3, 0, 0, bits(1, 2, 3)),
    ("MPYF.W", 4, 0, 0, bits(4, 5, 6)),
    ("NOP", 7, 0xE000, 0, bits()),
]
SLOT3_FIELDS = {
    1: lst([("A6", "oper", 0), ("B6", "oper", 0x8000)]),
    2: lst([("A7", "oper", 0), ("B7", "oper", 0x4000)]),
    3: lst([("BA2", "oper", 0), ("BA3", "oper", 0x2000)]),
    4: lst([("A6", "ctrl", 0), ("B6", "ctrl", 1)]),
    5: lst([("A7", "oper", 0), ("B7", "oper", 0x8000)]),
    6: lst(seq(["A2", "A3", "B2", "B3"], 13)),
}

THREE = bits(1, 2, 3)
TWO = bits(1, 3)
HH = bits(4, 5)
# Slot 4: entry 28 is the ALU NOP of the reset.
SLOT4 = [
    ("ADD.WW", 0, 0x0000, 0, THREE), ("SUB.WW", 0, 0x0200, 0, THREE),
    ("AHSL.WW", 0, 0x0400, 0, THREE), ("SHAL.WW", 0, 0x0600, 0, THREE),
    ("ADD.L", 0, 0x0800, 0, THREE), ("SUB.L", 0, 0x0A00, 0, THREE),
    ("ADDU.WL", 0, 0x0C00, 0, bits(7, 2, 3)), ("ADDS.WL", 0, 0x0E00, 0, bits(7, 2, 3)),
    ("ADD.W", 0, 0x1C00, 0, HH), ("SUB.W", 0, 0x1D00, 0, HH),
    ("MAXs.L", 0, 0x1800, 0, TWO), ("MAXU.L", 0, 0x1840, 0, TWO),
    ("MINs.L", 0, 0x1880, 0, TWO), ("MINU.L", 0, 0x18C0, 0, TWO),
    ("MAXs.WW", 0, 0x1900, 0, TWO), ("MAXU.WW", 0, 0x1940, 0, TWO),
    ("MINs.WW", 0, 0x1980, 0, TWO), ("MINU.WW", 0, 0x19C0, 0, TWO),
    ("TSTs.L BAx>BAz", 0, 0x1A00, 0, TWO), ("TSTU.L BAx>BAz", 0, 0x1A40, 0, TWO),
    ("TSTs.L BAx<BAz", 0, 0x1A80, 0, TWO), ("TSTU.L BAx<BAz", 0, 0x1AC0, 0, TWO),
    ("TSTs.W x<y", 0, 0x1B00, 0, bits(8, 16)), ("TSTU.W x<y", 0, 0x1B40, 0, bits(8, 16)),
    ("TSTs.W x>y", 0, 0x1B80, 0, bits(8, 16)), ("TSTU.W x>y", 0, 0x1BC0, 0, bits(8, 16)),
    ("XTNDs.WL", 0, 0x1100, 0, bits(6, 3)), ("XTNDU.WL", 0, 0x1180, 0, bits(6, 3)),
    ("NOP", 0, 0x1FFF, 0, bits()),
    ("CMOVE.W", 0, 0x1E00, 0, HH),
    ("CMOVE.L", 0, 0x1280, 0, TWO),
    ("CMOVE.A reg,A/B", 0, 0x1500, 0, bits(9, 5)),
    ("MOVE.W A/B,A/B", 0, 0x1000, 0, HH),
    ("MOVE.L BA,BA", 0, 0x1200, 0, TWO),
    ("MOVE.A reg,A/B", 0, 0x1400, 0, bits(9, 5)),
    ("MOVE.A A/B,reg", 0, 0x1600, 0, bits(4, 18)),
    ("MOVE.A ARx,SRCyL", 0, 0x1240, 0, bits(11, 22)),
    ("MOVE.A SRCxL,ARy", 0, 0x1250, 0, bits(12, 21)),
    ("MOVE.L BAx,PMRy", 0, 0x1260, 0, bits(13, 20)),
    ("MOVE.L PMRx,BAy", 0, 0x1270, 0, bits(14, 17)),
    ("MOVE.L BAx,LCTRLy", 0, 0x1700, 0, bits(10, 19)),
    ("MOVE.L LCTRLx,BAy", 0, 0x1740, 0, bits(15, 23)),
    ("MOVE.W A/B,LxCT[LPTR]", 0, 0x1780, 0, bits(5)),
]
SLOT4_FIELDS = {
    1: lst(seq(BA8, 3)),                 # BAx: first source
    2: lst(seq(BA8, 6)),                 # BAy: second source
    3: lst(seq(BA8, 0)),                 # BAz: destination
    4: lst(half(7, 4)),                      # A/Bx: half-register source
    5: lst(half(3, 0)),                      # A/By: half-register destination
    6: lst(half(6, 3)),                      # A/Bx: XTND source
    7: lst(seq([f"B{n}" for n in range(8)], 3)),  # A/Bx: ADDU/ADDS source
    8: lst(seq(["A0", "A1", "B0", "B1"], 3)),     # A/Bx: TST.W left
    9: lst(seq(REG3, 4)),                # ARIRx: register source
    10: lst(seq(BA8, 3)),                # BAx: to a loop register
    11: lst(seq(AR4, 2)),                # ARx: to a source pointer
    12: lst([("SRC0_L", "oper", 0), ("SRC1_L", "oper", 4)]),
    13: lst([("BA0", "oper", 0), ("BA1", "oper", 8)]),
    14: lst(seq(CMDREG, 1)),             # PMRx: command register source
    15: lst(seq(LOOPREG, 3)),            # LCTRLx: loop register source
    16: lst(seq(["A0", "A1", "B0", "B1"], 0)),    # A/By: TST.W right
    17: lst([("BA4", "oper", 0), ("BA5", "oper", 1)]),
    18: lst(seq(REG3, 0)),               # ARIRy: register destination
    19: lst(seq(LOOPREG, 0)),            # LCTRLy: loop register destination
    20: lst(seq(CMDREG, 0)),             # PMRy: command register destination
    21: lst(seq(AR4, 0)),                # ARy: from a source pointer
    22: lst([("SRC0_L", "oper", 0), ("SRC1_L", "oper", 1)]),
    23: lst(seq(BA8, 0)),                # BAy: from a loop register
}

CAPTIONS = {
    1: ["Mnem1", "x", "#xx..", "reg", "x", "y", "BAx", "BAx", "ARx", "IRy", "mod", "cb", "y", "#yy..",
        "BAy", "BAz", "Opc1!", "IRx", "ARy", "IRz", "mod", "MRI", ">>RSH"],
    2: ["Mnem2"],
    3: ["Mnem3", "x", "y", "z", "x", "y", "z"],
    4: ["Mnem4", "BAx", "BAy", "BAz", "A/Bx", "A/By", "A/Bx", "A/Bx", "A/Bx", "ARIRx", "BAx", "ARx",
        "SRCxL", "BAx", "PMRx", "LCTRLx", "A/By", "BAy", "ARIRy", "LCTRLy", "PMRy", "ARy", "SRCyL", "BAy"],
}


def main():
    records = [("(unused)", 0, 0, 0, 0, 0)]  # record 0: no entry refers to it
    groups = []  # (group number, caption, [(text, record)])

    def add_group(number, caption, entries, mnemonic):
        items = []
        for ent in entries:
            if mnemonic:
                text, ctrl, oper, mask, fields = ent
            else:
                text, ctrl, oper, mask = ent
                fields = 0
            records.append((text, ctrl, oper, mask, fields, number))
            items.append((text, len(records) - 1))
        groups.append((number, caption, items))

    add_group(20, "slot 1 mnemonics", SLOT1, True)
    for j in range(1, 23):
        add_group(20 + j, f"slot 1 field {j} '{CAPTIONS[1][j]}'", SLOT1_FIELDS[j], False)
    add_group(50, "slot 2: the coefficient move", SLOT2, True)
    add_group(60, "slot 3 mnemonics: the multiplier", SLOT3, True)
    for j in range(1, 7):
        add_group(60 + j, f"slot 3 field {j} '{CAPTIONS[3][j]}'", SLOT3_FIELDS[j], False)
    add_group(70, "slot 4 mnemonics: the ALU", SLOT4, True)
    for j in range(1, 24):
        add_group(70 + j, f"slot 4 field {j} '{CAPTIONS[4][j]}'", SLOT4_FIELDS[j], False)
    assert len(records) <= 512, len(records)

    out = []
    w = out.append
    w("/ CasmDef.def: lists and encoding records of the command assembler.")
    w("/ Written by scripts/gen-casmdef.py; edit the tables there and run it again.")
    w("/ A line beginning with '/' is a comment. Group sections first: a group")
    w("/ number (20..42 slot 1 lists, 50 slot 2, 60..66 slot 3, 70..93 slot 4;")
    w("/ the first list of a slot holds its mnemonics), the number of entries,")
    w("/ then per entry its text and the record it refers to (decimal).")
    w("/ A group number below 20 starts the 512 records: per record five hex")
    w("/ numbers, the CtrlWord bits, the OperWord bits, the mask for a typed")
    w("/ number, the operand fields a mnemonic uses (bit j: field j of its")
    w("/ slot; bit 0 always) and a value the assembler does not read.")
    for number, caption, items in groups:
        w(f"/ {caption}")
        w(str(number))
        w(str(len(items)))
        for text, rec in items:
            w(text)
            w(str(rec))
    w("/ the records")
    w("0")
    for r in range(512):
        if r < len(records):
            text, ctrl, oper, mask, fields, spare = records[r]
        else:
            text, ctrl, oper, mask, fields, spare = ("(free)", 0, 0, 0, 0, 0)
        if r < len(records) or r == len(records):
            w(f"/ record {r}: {text}" + (" and all after it" if r == len(records) else ""))
        for v in (ctrl, oper, mask, fields, spare):
            w(f"{v:X}")
    sys.stdout.buffer.write(("\r\n".join(out) + "\r\n").encode("ascii"))


if __name__ == "__main__":
    main()
