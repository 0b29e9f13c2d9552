#!/usr/bin/env python3
"""Checks Standard MIDI Files byte by byte, apart from the program that wrote them.

usage: smf_check.py FILE...   prints one line per fault, exits 1 if any file has one.

A file passes when: the header is a format 1 MThd of length 6 with 96 ticks per
quarter; exactly the announced number of MTrk chunks follow and fill the file;
every chunk's events parse to its stated length; each track ends with one
end-of-track meta event and has nothing after it; every note-on is matched by
a note-off (or a note-on of velocity 0) on the same channel and key; every
note number and velocity is 0-127. The file must also load in mido.
"""
import struct
import sys


class Fault(Exception):
    pass


def read_vlq(body, i):
    value = 0
    for count in range(4):
        if i >= len(body):
            raise Fault("variable-length number runs past the chunk")
        byte = body[i]
        i += 1
        value = (value << 7) | (byte & 0x7F)
        if not byte & 0x80:
            return value, i
    raise Fault("variable-length number longer than 4 bytes")


def check_track(body, index):
    i = 0
    status = None
    open_notes = {}
    ended = False
    while i < len(body):
        if ended:
            raise Fault(f"track {index}: bytes after end-of-track")
        _, i = read_vlq(body, i)
        if i >= len(body):
            raise Fault(f"track {index}: delta time without an event")
        if body[i] & 0x80:
            status = body[i]
            i += 1
        elif status is None or status >= 0xF0:
            raise Fault(f"track {index}: running status without a status byte")
        if status == 0xFF:
            if i >= len(body):
                raise Fault(f"track {index}: meta event cut short")
            kind = body[i]
            length, i = read_vlq(body, i + 1)
            if i + length > len(body):
                raise Fault(f"track {index}: meta event longer than the chunk")
            if kind == 0x2F:
                if length != 0:
                    raise Fault(f"track {index}: end-of-track with data")
                ended = True
            i += length
            status = None
            continue
        if status in (0xF0, 0xF7):
            length, i = read_vlq(body, i)
            i += length
            status = None
            continue
        if status >= 0xF0:
            raise Fault(f"track {index}: system message {status:#x} in a file")
        size = 1 if status & 0xF0 in (0xC0, 0xD0) else 2
        data = body[i:i + size]
        if len(data) != size:
            raise Fault(f"track {index}: channel message cut short")
        if any(b > 127 for b in data):
            raise Fault(f"track {index}: data byte above 127")
        i += size
        kind, channel = status & 0xF0, status & 0x0F
        if kind == 0x90 and data[1] > 0:
            key = (channel, data[0])
            open_notes[key] = open_notes.get(key, 0) + 1
        elif kind == 0x80 or (kind == 0x90 and data[1] == 0):
            key = (channel, data[0])
            if open_notes.get(key, 0) > 0:
                open_notes[key] -= 1
    if not ended:
        raise Fault(f"track {index}: no end-of-track")
    hanging = sorted(key for key, count in open_notes.items() if count > 0)
    if hanging:
        raise Fault(f"track {index}: note-on without note-off for (channel, key) {hanging[:5]}")


def check_file(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 14 or data[:4] != b"MThd":
        raise Fault("no MThd header")
    length, fmt, tracks, division = struct.unpack(">IHHH", data[4:14])
    if length != 6:
        raise Fault(f"header length {length}")
    if fmt != 1 or division != 96:
        raise Fault(f"format {fmt}, division {division}")
    i = 14
    for index in range(tracks):
        if data[i:i + 4] != b"MTrk":
            raise Fault(f"chunk {index}: not MTrk at byte {i}")
        (size,) = struct.unpack(">I", data[i + 4:i + 8])
        if i + 8 + size > len(data):
            raise Fault(f"chunk {index}: length {size} runs past the file")
        check_track(data[i + 8:i + 8 + size], index)
        i += 8 + size
    if i != len(data):
        raise Fault(f"{len(data) - i} bytes after the announced {tracks} tracks")

    import mido
    loaded = mido.MidiFile(path)
    if len(loaded.tracks) != tracks:
        raise Fault(f"mido reads {len(loaded.tracks)} tracks, header says {tracks}")


def main(paths):
    faults = 0
    for path in paths:
        try:
            check_file(path)
        except Fault as fault:
            print(f"{path}: {fault}")
            faults += 1
        except Exception as error:  # mido's refusal, or a parse this script did not expect
            print(f"{path}: {type(error).__name__}: {error}")
            faults += 1
    print(f"checked {len(paths)} files, {faults} with faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
