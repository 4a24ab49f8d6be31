#!/usr/bin/env bash
# client_consumer_test.sh <source dir> <build dir> <work dir> <java> <javac> <jar> <mvn> <packager expected: 0|1>
#                         <version>
# The client library as a Java developer takes it: `cmake --install` of the
# sdk component lays out the Maven repository (and the packager beside it in
# the Windows build); a Maven project depending on
# org.veltrix:veltrix-client:<version> (the build's project version) builds with Debian's Maven and no network
# (central mirrored to Debian's own repository directory, the artifacts
# from the installed one), and its program talks to a fake launcher; the
# same program compiled and run as a module requiring org.veltrix.client.
set -euo pipefail
src=$(realpath "$1") build=$(realpath "$2") work=$(realpath -m "$3")
java=$4 javac=$5 jar=$6 mvn=$7 packager=$8 version=$9
rm -rf "$work"
mkdir -p "$work"
. "$(dirname "${BASH_SOURCE[0]}")/check.sh"

echo "=== cmake --install --component sdk"
cmake --install "$build" --component sdk --prefix "$work/sdk"
(cd "$work/sdk" && find . -type f | LC_ALL=C sort) | tee "$work/installed.txt"
artifacts=./maven/org/veltrix/veltrix-client/$version
{
  for f in veltrix-client-$version-javadoc.jar veltrix-client-$version-sources.jar veltrix-client-$version.jar \
           veltrix-client-$version.pom; do
    printf '%s\n' "$artifacts/$f" "$artifacts/$f.sha1"
  done
  [ "$packager" = 1 ] && echo ./veltrix-packager.jar
} > "$work/expected.txt"
check diff "$work/expected.txt" "$work/installed.txt"
client=$work/sdk/$artifacts/veltrix-client-$version.jar

echo "=== the jar is the module org.veltrix.client, exporting its package only"
"$jar" --describe-module --file "$client" | tee "$work/module.txt"
printf '%s\n' 'exports org.veltrix.client' 'requires java.base mandated' > "$work/module-expected.txt"
grep -E '^(exports|opens|requires|provides|uses) ' "$work/module.txt" | LC_ALL=C sort > "$work/module-lines.txt" || true
check grep -q '^org.veltrix.client@\?[0-9.]* jar:file:' "$work/module.txt"
check diff "$work/module-expected.txt" "$work/module-lines.txt"
check grep -q 'org/veltrix/client/LauncherClient.java' <("$jar" --list --file "$work/sdk/$artifacts/veltrix-client-$version-sources.jar")
check grep -q 'org/veltrix/client/LauncherClient.html' <("$jar" --list --file "$work/sdk/$artifacts/veltrix-client-$version-javadoc.jar")

echo "=== a Maven project depending on org.veltrix:veltrix-client:$version, no network"
cp -r "$src/tests/shipping/consumer" "$work/maven-project"
cat > "$work/settings.xml" <<XML
<settings>
  <localRepository>$work/m2</localRepository>
  <mirrors>
    <mirror><id>debian</id><mirrorOf>central</mirrorOf><url>file:///usr/share/maven-repo</url></mirror>
  </mirrors>
  <profiles>
    <profile>
      <id>veltrix</id>
      <repositories>
        <!-- Checksums missing or wrong in the installed repository fail the build. -->
        <repository>
          <id>veltrix</id><url>file://$work/sdk/maven</url>
          <releases><checksumPolicy>fail</checksumPolicy></releases>
        </repository>
      </repositories>
    </profile>
  </profiles>
  <activeProfiles><activeProfile>veltrix</activeProfile></activeProfiles>
</settings>
XML
if (cd "$work/maven-project" && "$mvn" -B -e -s "$work/settings.xml" -Dveltrix.version="$version" compile > "$work/maven.log" 2>&1); then
  grep -E 'Downloaded from veltrix|BUILD' "$work/maven.log" || true
else
  cat "$work/maven.log"; echo "FAIL: mvn compile"; fail=1
fi
resolved=$work/m2/org/veltrix/veltrix-client/$version/veltrix-client-$version.jar
check cmp "$client" "$resolved"
check "$java" "$src/tests/shipping/FakeLauncher.java" \
      "$java" -cp "$work/maven-project/target/classes:$resolved" com.example.consumer.Main

echo "=== the same program as a module on the module path"
mkdir -p "$work/module-src/com/example/consumer" "$work/module-classes"
cp "$src/tests/shipping/consumer/module-info.java" "$work/module-src/"
cp "$src/tests/shipping/consumer/src/main/java/com/example/consumer/Main.java" "$work/module-src/com/example/consumer/"
check "$javac" --release 17 --module-path "$client" -d "$work/module-classes" \
      "$work/module-src/module-info.java" "$work/module-src/com/example/consumer/Main.java"
check "$java" "$src/tests/shipping/FakeLauncher.java" \
      "$java" --module-path "$client:$work/module-classes" --module com.example.consumer/com.example.consumer.Main

exit $fail
