# Sourced by fuzz/run.sh and fuzz/check.sh: the target table, the fuzz build and the seeds.
# Expects root (the source tree) and build (the fuzz build folder).
fuzz_targets=(world parser text png jpeg gif bmp image kelutil wave midi-reader midi-converter movie authoring http url prefs hive)

# Every world the tests know, as seeds of the targets that read worlds.
fuzz_world_seeds() {
  find "$root/tests/worlds" "$root/fuzz/parser/seeds" "$root/fuzz/parser/regressions" -name '*.wrl' -type f
}

# Sets binary, folder, dict, flags (more libFuzzer options) and seeds (one path a line) for a
# target; 2 when it is unknown.
fuzz_target() {
  dict='' flags=''
  case "$1" in
    world)
      # Entropic scheduling weighs each of a world's ~57,000 features after every run: it
      # took half of each run, so plain scheduling runs twice as many inputs.
      binary=world_fuzz folder=world dict=$root/fuzz/world/world.dict flags=-entropic=0
      seeds=$( (fuzz_world_seeds; find "$root/fuzz/world/seeds" -type f
        find "$root/tests/worlds" \( -name '*.wrl.gz' -o -name '*.wrz' \) -type f) | sort) ;;
    parser)
      binary=parser_fuzz folder=parser dict=$root/fuzz/parser/vrml.dict
      seeds=$(fuzz_world_seeds | sort) ;;
    png|jpeg|gif|bmp)
      binary=fuzz_$1_decoder folder=imageformats
      seeds=$(find "$root/fuzz/imageformats/seeds/$1" -type f | sort) ;;
    image)
      # A texture's file as a download leaves it: any format, sniffed, decoded, resized.
      binary=image_fuzz folder=image dict=$root/fuzz/image/image.dict
      seeds=$(find "$root/fuzz/imageformats/seeds" "$root/fuzz/image/seeds" -type f | sort) ;;
    prefs)
      binary=prefs_fuzz folder=config dict=$root/fuzz/config/prefs.dict
      seeds=$(find "$root/fuzz/config/seeds/prefs" -type f | sort) ;;
    hive)
      binary=hive_fuzz folder=config dict=$root/fuzz/config/hive.dict
      seeds=$(find "$root/fuzz/config/seeds/hive" -type f | sort) ;;
    text)
      binary=text_fuzz folder=text dict=$root/fuzz/text/text.dict
      seeds=$(find "$root/fuzz/text/seeds" -type f | sort) ;;
    kelutil)
      binary=kelutil_fuzz folder=kelutil seeds= ;;
    wave)
      binary=wave_fuzz folder=media
      seeds=$(find "$root/fuzz/media/seeds/wave" "$root/media/wave/tests/files" -name '*.wav' -type f | sort) ;;
    midi-reader|midi-converter)
      binary=${1/-/_}_fuzz folder=media
      seeds=$(find "$root/fuzz/media/seeds" -path '*/seeds/wave' -prune -o -type f -print | sort) ;;
    movie)
      binary=movie_fuzz folder=movie
      seeds=$(find "$root/fuzz/movie/seeds" "$root/fuzz/movie/regressions" -type f | sort) ;;
    authoring)
      # As for worlds: entropic scheduling over the engine's features took a third of each run.
      binary=authoring_fuzz folder=authoring flags=-entropic=0
      seeds=$(find "$root/fuzz/authoring/seeds" -type f | sort) ;;
    http)
      binary=http_fuzz folder=http dict=$root/fuzz/http/http.dict
      seeds=$(find "$root/fuzz/http" \( -path '*/seeds/*' -o -path '*/regressions/*' \) -type f | sort) ;;
    url)
      binary=url_fuzz folder=url dict=$root/fuzz/url/url.dict
      seeds=$(find "$root/fuzz/url" \( -path '*/seeds/*' -o -path '*/regressions/*' \) -type f | sort) ;;
    *)
      return 2 ;;
  esac
}

# Configures the fuzz build once and builds the given targets. sanitizers (when set) are the
# tree's own, in place of ASan+UBSan.
fuzz_build() {
  if [[ ! -f $build/build.ninja ]]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DHALVORN_FUZZ=ON \
      ${sanitizers:+-DHALVORN_FUZZ_SANITIZERS="$sanitizers"} >/dev/null
  fi
  cmake --build "$build" --target "$@" -j "${FUZZ_BUILD_JOBS:-4}"
}

# Copies the seeds flat into a folder, named by their path, so that libFuzzer reads one folder.
fuzz_stage_seeds() {
  local staged=$1 seed relative
  rm -rf "$staged"
  mkdir -p "$staged"
  while IFS= read -r seed; do
    [[ -n $seed ]] || continue
    relative=${seed#"$root"/}
    cp "$seed" "$staged/${relative//\//_}"
  done <<<"$seeds"
}
