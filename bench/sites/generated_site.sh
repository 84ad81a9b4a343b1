# The generated site of the site benchmarks, sourced by them: generate FOLDER writes it.
# A site of 200 pages in 10 folders: a stylesheet, a shared navigation, paragraphs that differ
# from page to page, a table and a list.
generate() {
  local site="$1"
  mkdir -p "$site/css"
  echo 'body { font-family: serif }' > "$site/css/site.css"
  local words=(river house garden window morning evening letter market village summer winter
               teacher student mountain harbour station kitchen journey question answer)
  for folder in $(seq 0 9); do
    mkdir -p "$site/part$folder"
    for page in $(seq 0 19); do
      {
        echo "<!DOCTYPE html><html><head><title>Section $folder, page $page</title>"
        echo "<link rel='stylesheet' href='../css/site.css'></head><body>"
        echo "<ul><li><a href='../index.html'>Home</a></li><li><a href='page$(( (page + 1) % 20 )).html'>Next</a></li></ul>"
        echo "<h1>Chapter $page of part $folder</h1>"
        for paragraph in $(seq 0 11); do
          local a=${words[$(( (folder + page + paragraph) % 20 ))]} b=${words[$(( (page * 3 + paragraph) % 20 ))]}
          echo "<p>The $a near the $b was quiet in the <b>early</b> light, and the people of the $a"
          echo "walked to the $b before the day began. Paragraph $paragraph tells of the <i>$b</i>.</p>"
        done
        echo "<table><tr><th>Name</th><th>Place</th></tr><tr><td>The $a</td><td>By the ${words[$page]}</td></tr></table>"
        echo "</body></html>"
      } > "$site/part$folder/page$page.html"
    done
  done
  echo "<!DOCTYPE html><html><head><title>Home</title></head><body><p>The generated site</p></body></html>" > "$site/index.html"
}

