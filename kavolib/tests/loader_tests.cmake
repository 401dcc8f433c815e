# Tests of the topology loader.
