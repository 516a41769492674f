#!/usr/bin/env python3
"""The plain way to write accounts: read client.txt, code.txt and user.txt (tab-separated) and
append each account's records to the nine files the import writes, with ordinary buffered writes,
no look-ups and no holds; the account list sorted at the end; every file synced.

    plain_account_writer.py FOLDER CLIENTS CODES USERS SLICE SIZES

SIZES: the record sizes "client,entry,name,phone,address,codeblock,userblock". Prints the seconds
since the start once code.txt and user.txt are read ("read S"), after every SLICE accounts
("slice N S") and at the end ("total S").
"""
import os
import sys
import time


def entry(text, size):
    b = text.upper().encode("latin-1", "replace")[: size - 1]
    return bytes([len(b)]) + b + bytes(size - 1 - len(b))


def main():
    folder, clients, codes, users, slice_, sizes = sys.argv[1:7]
    slice_ = int(slice_)
    client_size, entry_size, name_size, phone_size, address_size, code_size, user_size = (
        int(s) for s in sizes.split(","))
    start = time.monotonic()
    code_lines, user_lines = {}, {}
    with open(codes, encoding="latin-1") as f:
        for line in f:
            c = line.rstrip("\n").split("\t")
            code_lines.setdefault(c[0], []).append(c)
    with open(users, encoding="latin-1") as f:
        for line in f:
            c = line.rstrip("\n").split("\t")
            user_lines.setdefault(c[0], []).append(c)
    print("read %.4f" % (time.monotonic() - start), flush=True)
    names = ["CLIENT.MDC", "CLIENT.MDX", "NOM.INX", "TEL.INX", "ADD.INX", "CODE.DAC", "USERID.DAC", "CLI_BIN.MDA"]
    out = {n: open(os.path.join(folder, n), "wb") for n in names}
    accounts = []
    n = 0
    code_block_no = user_block_no = 0
    with open(clients, encoding="latin-1") as f:
        for line in f:
            c = line.rstrip("\n").split("\t")
            account = c[0].lstrip("0") or "0"
            record = bytearray(client_size)
            at = 0
            for field, size in ((account, 11), (c[1], 41), (c[2], 31), (c[3], 31), (c[4], 31), (c[5], 21),
                                (c[6], 21), (c[7], 21), (c[8], 31)):
                record[at:at + size] = entry(field, size)
                at += size
            code = bytearray(code_size)
            code[0:11] = entry(account, 11)
            at = 16
            for k in code_lines.get(c[0], [])[:10]:
                code[at:at + 41] = entry(k[1], 41)
                code[at + 41:at + 82] = entry(k[2], 41)
                at += 160
            user = bytearray(user_size)
            user[0:11] = entry(account, 11)
            at = 21
            for u in user_lines.get(c[0], [])[:10]:
                user[at:at + 41] = entry(u[1], 41)
                user[at + 41:at + 62] = entry(u[9] if len(u) > 9 else "", 21)
                at += 220
            record[1000:1004] = code_block_no.to_bytes(4, "little")
            record[1004:1008] = user_block_no.to_bytes(4, "little")
            code_block_no += 1
            user_block_no += 1
            out["CLIENT.MDC"].write(record)
            out["CLIENT.MDX"].write(entry(account, entry_size))
            out["NOM.INX"].write(entry(c[1], name_size))
            out["TEL.INX"].write(entry(c[6].replace(" ", ""), phone_size))
            out["ADD.INX"].write(entry(c[2], address_size))
            out["CODE.DAC"].write(code)
            out["USERID.DAC"].write(user)
            out["CLI_BIN.MDA"].write(b"\0")
            accounts.append(account)
            n += 1
            if n % slice_ == 0:
                print("slice %d %.4f" % (n // slice_, time.monotonic() - start), flush=True)
    accounts.sort(key=lambda a: (len(a), a))
    with open(os.path.join(folder, "CLIENT.MDP"), "wb") as mdp:
        for a in accounts:
            mdp.write(entry(a, entry_size))
        mdp.flush()
        os.fsync(mdp.fileno())
    for f in out.values():
        f.flush()
        os.fsync(f.fileno())
        f.close()
    print("total %.4f" % (time.monotonic() - start), flush=True)


if __name__ == "__main__":
    main()
