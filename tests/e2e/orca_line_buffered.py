"""Runs Orca with its debug file written line by line, so that a test reads
each utterance as soon as it is spoken (Orca itself buffers the file).

    orca_line_buffered.py --debug-file=FILE [ORCA OPTIONS]
"""
import builtins
import runpy
import sys

debug_file = next(a.split("=", 1)[1] for a in sys.argv if a.startswith("--debug-file="))
real_open = builtins.open


def line_buffered_open(file, mode="r", *args, **kwargs):
    if file == debug_file and "w" in mode:
        kwargs["buffering"] = 1
    return real_open(file, mode, *args, **kwargs)


builtins.open = line_buffered_open
sys.argv[0] = "/usr/bin/orca"
runpy.run_path("/usr/bin/orca", run_name="__main__")
