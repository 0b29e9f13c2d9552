# Reads a MIDI file with mido and prints one line per track:
# track <name> <ends with end of track 0/1> <leading set-up events> <tempo> <note count> <notes...>
import sys

import mido

midi = mido.MidiFile(sys.argv[1])
print('file', midi.type, midi.ticks_per_beat, len(midi.tracks))
for track in midi.tracks:
    setup = 0
    for message in track:
        if message.is_meta:
            continue
        if message.time == 0 and message.type in ('program_change', 'control_change'):
            setup += 1
        else:
            break
    notes = [m.note for m in track if m.type == 'note_on' and m.velocity > 0]
    tempos = [m.tempo for m in track if m.type == 'set_tempo']
    ends = int(len(track) > 0 and track[-1].type == 'end_of_track')
    name = track.name.replace(' ', '_') or '-'
    print('track', name, ends, setup, tempos[0] if tempos else 0, len(notes), *notes)
